#include "cli/progress_line.h"

#include <cmath>
#include <cstdio>

namespace cli {

namespace {
constexpr double kTicksPerSecond = 1e7;

// Below this, a measurement says more about start-up than about speed.
constexpr double kShortestMeasurement = 0.5;

std::optional<double> Speed(const LiveState& s) {
    if (s.passSeconds < kShortestMeasurement || s.detail.reachedTicks <= 0) return std::nullopt;
    return static_cast<double>(s.detail.reachedTicks) / kTicksPerSecond / s.passSeconds;
}
}  // namespace

std::string ClockText(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return "--:--";
    const int64_t total = static_cast<int64_t>(std::llround(*seconds));
    char buf[32];
    if (total >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                      static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(total / 60),
                      static_cast<long long>(total % 60));
    return buf;
}

std::optional<double> FileSecondsLeft(const LiveState& s) {
    auto speed = Speed(s);
    if (!speed) return std::nullopt;
    const double duration = static_cast<double>(s.detail.durationTicks) / kTicksPerSecond;
    const double reached = static_cast<double>(s.detail.reachedTicks) / kTicksPerSecond;
    const int32_t laterPasses = s.detail.passesLeft > 1 ? s.detail.passesLeft - 1 : 0;
    const double media = std::max(0.0, duration - reached) + laterPasses * duration;
    return media / *speed;
}

std::string LiveLine(const LiveState& s) {
    std::string line = engine::ProgressText(s.position, s.count, s.name, s.detail.percent);
    if (s.passes > 1)
        line += "  pass " + std::to_string(s.passes - s.detail.passesLeft + 1) + "/" +
                std::to_string(s.passes);
    char fps[32] = "-- fps";
    if (s.passSeconds >= kShortestMeasurement)
        std::snprintf(fps, sizeof fps, "%.1f fps", s.detail.framesOut / s.passSeconds);
    line += "  " + std::string(fps);
    line += "  " + ClockText(FileSecondsLeft(s)) + " left";
    if (s.position + 1 < s.count) line += "  batch " + ClockText(s.batchSecondsLeft) + " left";
    return line;
}

}  // namespace cli
