// How long the rest of a batch will take, from what its files weigh and how
// fast the work has gone so far. Plain data in, seconds out: the desktop
// window and the command-line programs show the same figure.
//
// A file weighs its duration times its passes. A file whose duration is not
// known weighs its size in bytes, turned into seconds by the bytes per second
// of the files whose both are known (when no file's duration is known, every
// file weighs its bytes). The speed is the weight done so far over the time
// spent converting, pauses left out, so files converting side by side simply
// add their work done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/progress_sink.h"

namespace engine {

// Nothing is estimated before this much converting time.
inline constexpr double kFirstEstimateSeconds = 5.0;

struct BatchFileWork {
    uint64_t bytes = 0;             // the input's size; 0 when unknown
    std::optional<double> seconds;  // the input's duration, when known
    int32_t passes = 1;
    double passesDone = 0;          // 0 (waiting) to `passes` (done)
};

struct BatchWork {
    // Every file of the batch that counts: done, running and waiting. Files
    // that failed or were stopped are left out.
    std::vector<BatchFileWork> files;
    double activeSeconds = 0;  // time spent converting, pauses left out
};

// Seconds left, or nothing while it cannot be told (too early, nothing done
// yet, or a file whose weight is unknown).
std::optional<double> BatchSecondsLeft(const BatchWork& work);

// The passes a running file has done, from its latest progress report: the
// passes before the current one and the share of the current one.
double PassesDone(const ProgressDetail& detail, int32_t passes);

// "about 12 min left", "about 1 h 5 min left", "less than a minute left".
std::string TimeLeftText(double seconds);

}  // namespace engine
