#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "batch/disc_rows.h"
#include "media/ticks.h"

namespace cli {

namespace {
constexpr auto kTicksPerSecond = static_cast<double>(media::kTicksPerSecond);

// Below this, a measurement says more about start-up than about speed.
constexpr double kShortestMeasurement = 0.5;

// Columns of a UTF-8 text: its characters (every byte but continuation bytes).
size_t Columns(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first `n` characters of a UTF-8 text, in bytes.
size_t BytesOfFirst(const std::string& text, size_t n) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        if ((text[at] & 0xC0) != 0x80 && seen++ == n) break;
    }
    return at;
}

// `name` in at most `columns` characters: its start and end around "...".
std::string Shortened(const std::string& name, size_t columns) {
    const size_t has = Columns(name);
    if (has <= columns) return name;
    const size_t kept = columns > 3 ? columns - 3 : 0;
    const size_t head = (kept + 1) / 2;
    return name.substr(0, BytesOfFirst(name, head)) + "..." + name.substr(BytesOfFirst(name, has - (kept - head)));
}

std::optional<double> Speed(const LiveState& s) {
    if (s.passSeconds < kShortestMeasurement || s.detail.reachedTicks <= 0) return std::nullopt;
    return static_cast<double>(s.detail.reachedTicks) / kTicksPerSecond / s.passSeconds;
}
}  // namespace

std::string ClockText(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return "--:--";
    return engine::LengthText(std::llround(*seconds) * media::kTicksPerSecond);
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

namespace {
// Names are not shortened below this.
constexpr size_t kShortestName = 12;
}  // namespace

std::string RunningLine(const std::vector<LiveState>& running, std::optional<double> batchSecondsLeft,
                        size_t width) {
    if (running.size() == 1) {
        LiveState one = running.front();
        one.batchSecondsLeft = batchSecondsLeft;
        return LiveLine(one);
    }
    const std::string separator = "  |  ";
    auto line = [&](const std::vector<std::string>& names) {
        std::string text;
        for (size_t i = 0; i < running.size(); ++i)
            text += engine::ProgressText(running[i].position, running[i].count, names[i], running[i].detail.percent) +
                    separator;
        return text + "batch " + ClockText(batchSecondsLeft) + " left";
    };
    std::vector<std::string> names;
    for (const LiveState& s : running) names.push_back(s.name);
    std::string text = line(names);
    // The terminal's last column stays free, so that the line never wraps.
    if (width == 0 || running.empty() || Columns(text) < width) return text;
    // The room left by the rest is shared out: a name shorter than its share
    // leaves what it does not need to the longer ones.
    const size_t rest = Columns(line(std::vector<std::string>(running.size())));
    size_t room = width > rest + 1 ? width - 1 - rest : 0;
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return Columns(names[x]) < Columns(names[y]); });
    for (size_t k = 0; k < order.size(); ++k) {
        std::string& name = names[order[k]];
        const size_t share = std::max(kShortestName, room / (order.size() - k));
        name = Shortened(name, share);
        room -= std::min(room, Columns(name));
    }
    text = line(names);
    if (Columns(text) >= width) text.resize(BytesOfFirst(text, width - 1));
    return text;
}

LiveFile::LiveFile(int32_t position, int32_t count, std::string name, double now) : passStart_(now) {
    state_.position = position;
    state_.count = count;
    state_.name = std::move(name);
}

void LiveFile::Report(const engine::ProgressDetail& d, double now) {
    if (d.passesLeft != shownPassesLeft_) {
        // A new pass began about when the last one last reported.
        if (shownPassesLeft_ != 0) passStart_ = lastReport_;
        shownPassesLeft_ = d.passesLeft;
        state_.passes = std::max(state_.passes, d.passesLeft);
    }
    state_.detail = d;
    lastReport_ = now;
}

LiveState LiveFile::State(double now) const {
    LiveState s = state_;
    s.passSeconds = now - passStart_;
    return s;
}

}  // namespace cli
