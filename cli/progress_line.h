// The live progress line of the command-line programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/progress_sink.h"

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

}  // namespace cli
