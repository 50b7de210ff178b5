#include "source/sample_times.h"

namespace source {

int64_t BelievableStart(int64_t stated, int64_t expected, const TimeRules& rules) {
    if (rules.duration > 0 && (stated < -kTimeSlack || stated > rules.duration + kTimeSlack)) return expected;
    // Both sides are far below the int64 range (ticks of real inputs), but
    // a damaged time may not be: compare without overflowing.
    const int64_t jump = stated >= expected ? static_cast<int64_t>(static_cast<uint64_t>(stated) -
                                                                   static_cast<uint64_t>(expected))
                                            : static_cast<int64_t>(static_cast<uint64_t>(expected) -
                                                                   static_cast<uint64_t>(stated));
    if (jump < 0 || jump > kLargestJump) return expected;
    if (rules.clockMayRestart && jump > kTimeSlack) return expected;
    return stated;
}

}  // namespace source
