// Which stated sample times the source believes.
#include <gtest/gtest.h>

#include <climits>

#include "source/sample_times.h"

namespace {

using source::BelievableStart;
using source::TimeRules;

// Times below read in seconds, whatever the tick rate of media::kTicksPerSecond is.
constexpr int64_t kSecond = media::kTicksPerSecond;

TEST(BelievableStart, KeepsSoundTimesAndReplacesDamagedOnes) {
    const TimeRules known{60 * kSecond, false};      // a 60 s file whose clock runs on
    const TimeRules restarting{60 * kSecond, true};  // a 60 s transport stream
    const TimeRules unknown{0, false};               // read from a pipe
    struct Case {
        const char* what;
        // `stated` is the time a sample carries and `expected` the time the source had reckoned
        // for it; `start` is what BelievableStart must return, always one of the two.
        int64_t stated, expected;
        TimeRules rules;
        int64_t start;
    } cases[] = {
        {"on time", 5 * kSecond, 5 * kSecond, known, 5 * kSecond},
        {"a gap of 20 s in a file", 30 * kSecond, 10 * kSecond, known, 30 * kSecond},
        {"a first sample 8 s late", 8 * kSecond, 0, known, 8 * kSecond},
        {"10 s past the end", 70 * kSecond, 59 * kSecond, known, 70 * kSecond},
        {"days past the end", 232826 * kSecond, kSecond, known, kSecond},
        {"far before the start", -11 * kSecond, 2 * kSecond, known, 2 * kSecond},
        {"a restarted clock 20 s ahead", 30 * kSecond, 10 * kSecond, restarting, 10 * kSecond},
        {"a restarted clock 20 s back", 5 * kSecond, 25 * kSecond, restarting, 25 * kSecond},
        {"a restarted clock 9 s back", kSecond, 10 * kSecond, restarting, kSecond},
        {"a restarted clock 5 s ahead", 15 * kSecond, 10 * kSecond, restarting, 15 * kSecond},
        {"an hour ahead, duration unknown", 3700 * kSecond, 10 * kSecond, unknown, 10 * kSecond},
        {"half an hour ahead, duration unknown", 1810 * kSecond, 10 * kSecond, unknown, 1810 * kSecond},
        {"the largest time", INT64_MAX, 10 * kSecond, unknown, 10 * kSecond},
        {"the smallest time", INT64_MIN, 10 * kSecond, unknown, 10 * kSecond},
    };
    // Kept: a 20 s jump or 10 s past the end of a known file, a 5 or 9 s jump of a restarting
    // clock, and half an hour ahead with no duration. Replaced: days past the end, 11 s before
    // zero, a 20 s jump either way of a restarting clock, an hour ahead, and both int64_t
    // extremes.
    for (const Case& c : cases) EXPECT_EQ(BelievableStart(c.stated, c.expected, c.rules), c.start) << c.what;
}

}  // namespace
