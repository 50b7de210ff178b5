// Which stated sample times to believe. A damaged input can state times
// days away, and a transport stream whose recorder restarted its clock
// jumps forwards or backwards; taken at their word, such times would make
// the worker fill the gap with days of repeated pictures and silence.
#pragma once

#include <cstdint>

#include "media/ticks.h"

namespace source {

struct TimeRules {
    int64_t duration = 0;            // the input's duration in ticks; 0 when unknown
    bool clockMayRestart = false;    // transport and program streams
};

// How far outside the input's duration a time may lie, and the largest jump
// of a clock that may restart.
inline constexpr int64_t kTimeSlack = 10 * media::kTicksPerSecond;
// A jump this large is damage in any input.
inline constexpr int64_t kLargestJump = 3600 * media::kTicksPerSecond;

// The start time of a sample: `stated` when it can be believed, else
// `expected` (where the stream's previous sample stopped, 0 before the
// first), so that the stream goes on without a gap.
int64_t BelievableStart(int64_t stated, int64_t expected, const TimeRules& rules);

}  // namespace source
