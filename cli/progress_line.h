// The live progress line of the command-line programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/progress_sink.h"

namespace cli {

struct LiveState {
    int32_t position = 0;          // from 0
    int32_t count = 0;
    std::string name;
    engine::ProgressDetail detail;
    double passSeconds = 0;        // converting time since the current pass began
    int32_t passes = 1;            // passes of this file
    // The whole batch's time left, as the engine estimates it.
    std::optional<double> batchSecondsLeft;
};

// "1:05", "1:02:03"; "--:--" for nothing known.
std::string ClockText(std::optional<double> seconds);

// Seconds left for the running file, from the measured speed (media time
// per second of converting) of the current pass.
std::optional<double> FileSecondsLeft(const LiveState& s);

// "(2/5)  clip.avi  42%  87.5 fps  0:12 left  batch 1:30 left"
std::string LiveLine(const LiveState& s);

// The live line of the files running at once and the batch's time left: a
// single file's LiveLine, or for several
// "(1/5)  a.avi  42%  |  (2/5)  b.avi  17%  |  batch 1:30 left", their names
// shortened in the middle so that the line fits `width` columns (0: any
// width).
std::string RunningLine(const std::vector<LiveState>& running, std::optional<double> batchSecondsLeft,
                        size_t width);

// What the live line knows of one running file: its latest report and when
// its current pass began. Times are the batch's converting seconds.
class LiveFile {
public:
    LiveFile(int32_t position, int32_t count, std::string name, double now);
    void Report(const engine::ProgressDetail& detail, double now);
    LiveState State(double now) const;

private:
    LiveState state_;
    int32_t shownPassesLeft_ = 0;
    double passStart_ = 0;
    double lastReport_ = 0;
};

}  // namespace cli
