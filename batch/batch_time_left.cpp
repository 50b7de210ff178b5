/*
 * Estimates a batch's time left by weighing each file, splitting its weighted passes into done and
 * left, and scaling the time spent by left over done. PassesDone and TimeLeftText supply the
 * progress input and the shown text of the same estimate.
 */
#include "batch/batch_time_left.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::optional<double> BatchSecondsLeft(const BatchWork& work) {
    // The negated test also turns away a NaN time.
    if (!(work.activeSeconds >= kFirstEstimateSeconds)) return std::nullopt;
    // Seconds per byte of the files whose duration and size are both known.
    double knownSeconds = 0, knownBytes = 0;
    bool anySeconds = false;
    for (const BatchFileWork& f : work.files) {
        if (!f.seconds) continue;
        anySeconds = true;
        // A file with a duration but no size still marks durations as known, so files known only
        // by size are then weighed through the known bytes per second, or not at all.
        if (f.bytes == 0) continue;
        knownSeconds += *f.seconds;
        knownBytes += static_cast<double>(f.bytes);
    }
    double done = 0, left = 0;
    for (const BatchFileWork& f : work.files) {
        double weight = 0;
        if (f.seconds)
            weight = *f.seconds;
        else if (!anySeconds && f.bytes > 0)
            weight = static_cast<double>(f.bytes);
        else if (knownBytes > 0 && f.bytes > 0)
            weight = static_cast<double>(f.bytes) * knownSeconds / knownBytes;
        else if (f.passesDone < f.passes)
            return std::nullopt;  // work ahead whose weight is unknown
        // Every pass before the final one costs `firstPassCost` of it.
        const double passesDone = std::clamp(f.passesDone, 0.0, static_cast<double>(f.passes));
        const double earlier = std::max(f.passes - 1, 0);
        const double cost = f.passes > 1 ? work.firstPassCost : 1.0;
        const double whole = earlier * cost + 1;
        // For 2 passes at cost 0.3, whole is 1.3. With 1.5 passes done, reached is 0.3 + 0.5 =
        // 0.8, leaving 0.5 of that file's weight.
        const double reached = std::min(passesDone, earlier) * cost + std::max(passesDone - earlier, 0.0);
        done += weight * reached;
        left += weight * (whole - reached);
    }
    if (!(done > 0)) return std::nullopt;
    // For example, 2 done and 3 left after 60 s of converting give 90 s.
    return left * work.activeSeconds / done;
}

double PassesDone(const ProgressDetail& d, int32_t passes) {
    // The current pass counts from 0 and is clamped to the last one, so passesLeft 0 still reads
    // the final pass.
    const int32_t current = std::clamp(passes - d.passesLeft, 0, std::max(passes - 1, 0));
    double share = d.durationTicks > 0
                       ? static_cast<double>(d.reachedTicks) / static_cast<double>(d.durationTicks)
                       : d.percent / 100.0;
    // Reached ticks are used when a duration is known, the percent otherwise, and either is kept
    // to the current pass.
    share = std::clamp(share, 0.0, 1.0);
    return current + share;
}

std::string TimeLeftText(double seconds) {
    if (!(seconds >= 60)) return "less than a minute left";
    // Rounded to whole minutes, so 3570 s gives 60 and reads "about 1 h left".
    const long long minutes = std::llround(seconds / 60);
    if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
    std::string text = "about " + std::to_string(minutes / 60) + " h";
    if (minutes % 60) text += " " + std::to_string(minutes % 60) + " min";
    return text + " left";
}

}  // namespace engine
