// The time whose subtitles an output picture shows.
#include <gtest/gtest.h>

#include "convert/burned_subtitles.h"

namespace engine {
namespace {

// SubtitleTime keeps the picture's own time while it lies less than a frame from its slot, and
// otherwise uses the slot time.
TEST(SubtitleTime, ThePicturesOwnTimeWithinAFrameOfItsSlot) {
    // 25 pictures a second times 400,000 ticks each gives 10,000,000 ticks a second, so 10,000,000
    // is one second.
    constexpr double frame = 400'000;  // 25 pictures a second, in ticks
    struct Case {
        std::string name;
        int64_t slot, picture, expected;
    } cases[] = {
        {"on its slot", 10'000'000, 10'000'000, 10'000'000},
        {"a little after its slot", 10'000'000, 10'200'000, 10'200'000},
        {"a little before its slot", 10'000'000, 9'700'000, 9'700'000},
        {"held over a gap", 12'000'000, 10'000'000, 12'000'000},
        {"shown early before a gap", 10'000'000, 15'000'000, 10'000'000},
        {"a frame away", 10'000'000, 10'400'000, 10'000'000},
    };
    // The "a frame away" case, exactly 400,000 ticks off, falls back to the slot, so the bound is
    // strict.
    for (const Case& c : cases) EXPECT_EQ(SubtitleTime(c.slot, c.picture, frame), c.expected) << c.name;
}

}  // namespace
}  // namespace engine
