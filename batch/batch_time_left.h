// How long the rest of a batch will take, from what its files weigh and how
// fast the work has gone so far. Plain data in, seconds out: the desktop
// window and the command-line programs show the same figure.
//
// A file weighs its duration times its passes, where a first pass of two
// counts as the share of the final pass's time it takes (`firstPassCost`:
// the first pass reads no sound and its encoder works faster). A file whose duration is not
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

#include "convert/progress_sink.h"

namespace engine {

// Nothing is estimated before this much converting time.
inline constexpr double kFirstEstimateSeconds = 5.0;

struct BatchFileWork {
    uint64_t bytes = 0;             // the input's size; 0 when unknown
    std::optional<double> seconds;  // the input's duration, when known
    int32_t passes = 1;
    double passesDone = 0;          // 0 (waiting) to `passes` (done)
};

// What a first pass of two takes against the final pass of the same file,
// until the batch has shown its own figure (see BatchTimeKeeper). Measured
// first passes take from about a quarter to four fifths of the final pass's
// time, the more the larger the source is to decode. The low end is taken:
// a figure too low makes the first estimate too long, and it falls faster;
// one too high makes it too short, and it rises once the final pass runs.
inline constexpr double kFirstPassCostPrior = 0.3;

struct BatchWork {
    // Every file of the batch that counts: done, running and waiting. Files
    // that failed or were stopped are left out.
    std::vector<BatchFileWork> files;
    double activeSeconds = 0;  // time spent converting, pauses left out
    // The time of a first pass of two against that of the final pass.
    double firstPassCost = 1.0;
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
