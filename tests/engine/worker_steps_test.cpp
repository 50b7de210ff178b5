#include <gtest/gtest.h>

#include "convert/worker_steps.h"

using namespace engine;

TEST(ResolveParams, SizeAndFrameRate) {
    settings::VideoJobParams v;
    v.width = 0;
    v.height = 0;
    ResolveSize(v, 352, 288);
    EXPECT_EQ(v.width, 352);
    EXPECT_EQ(v.height, 288);
    v.width = 320;
    ResolveSize(v, 640, 480);
    EXPECT_EQ(v.width, 320);

    struct Case { int32_t userNum, userDen, detNum, detDen, num, den; } cases[] = {
        {0, 0, 24000, 1001, 24000, 1001},
        {0, 0, 9, 1, 25, 1},
        {0, 0, 0, 0, 25, 1},
        {0, 0, 10, 1, 10, 1},
        {0, 0, 19999, 2000, 25, 1},   // 9.99: integer quotient 9
        {30000, 1001, 50, 1, 30000, 1001},
        // Above 30 a second, "same" divides by the smallest whole number
        // that brings the rate to 30 or below.
        {0, 0, 30, 1, 30, 1},
        {0, 0, 30000, 1001, 30000, 1001},
        {0, 0, 50, 1, 25, 1},
        {0, 0, 60000, 1001, 30000, 1001},
        {0, 0, 60, 1, 30, 1},
        {0, 0, 120, 1, 30, 1},
        {0, 0, 48, 1, 24, 1},
        {0, 0, 50000, 1000, 25, 1},
        {0, 0, 31, 1, 31, 2},
        {0, 0, 100, 1, 25, 1},
        {0, 0, 240000, 1001, 30000, 1001},
        {25, 1, 60, 1, 25, 1},
    };
    for (auto c : cases) {
        settings::VideoJobParams p;
        p.frameRateNum = c.userNum;
        p.frameRateDen = c.userDen;
        ResolveFrameRate(p, c.detNum, c.detDen);
        EXPECT_EQ(p.frameRateNum, c.num) << c.detNum << "/" << c.detDen;
        EXPECT_EQ(p.frameRateDen, c.den) << c.detNum << "/" << c.detDen;
    }
}

TEST(ResolveParams, Sound) {
    struct Case {
        int32_t rate, channels, kbps;  // asked
        int32_t srcRate, srcChannels;  // source
        int32_t outRate, outChannels, outKbps;
    } cases[] = {
        {0, 0, 0, 48000, 2, 48000, 2, 128},
        {0, 0, 96, 22050, 1, 24000, 1, 96},
        {0, 0, 128, 48000, 6, 48000, 2, 128},
        {0, 2, 128, 44100, 2, 44100, 2, 128},
        {16000, 1, 64, 48000, 2, 24000, 1, 64},
        {48000, 2, 160, 48000, 2, 48000, 2, 160},
        {0, 2, 128, 37800, 2, 32000, 2, 128},
        {0, 2, 128, 44056, 2, 44100, 2, 128},
        {0, 2, 128, 96000, 2, 96000, 2, 128},
    };
    for (auto c : cases) {
        settings::AudioJobParams a;
        a.sampleRate = c.rate;
        a.channels = c.channels;
        a.bitrateKbps = c.kbps;
        ResolveAudio(a, c.srcRate, c.srcChannels);
        EXPECT_EQ(a.sampleRate, c.outRate) << c.srcRate;
        EXPECT_EQ(a.channels, c.outChannels);
        EXPECT_EQ(a.bitrateKbps, c.outKbps);
    }
}

TEST(Bars, ShapesOfSourceAndDisplay) {
    using PA = std::optional<std::pair<uint32_t, uint32_t>>;
    struct Case { int32_t w, h, display, source; PA picture; media::Bands bars; } cases[] = {
        {320, 240, 0, 1, {}, {30, 30, 0, 0}},       // 16:9 into 4:3: top and bottom
        {368, 208, 1, 0, {}, {0, 0, 46, 46}},       // 4:3 into 16:9: left and right
        {320, 240, 0, 0, {}, {}},                   // same shape: none
        {640, 480, 0, 0, PA{{16, 9}}, {60, 60, 0, 0}},  // the header's shape wins
        {368, 208, 1, 1, PA{{4, 3}}, {0, 0, 46, 46}},
        {320, 240, 0, 1, PA{{0, 9}}, {}},           // unusable header shape
        {320, 240, 0, 0, PA{{4, 3}}, {}},
        {320, 240, 0, 3, {}, {50, 50, 0, 0}},       // 2.35:1: 240 x (1 - 4 / 7.05) = 103 -> 100
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeBars(c.w, c.h, c.display, c.source, c.picture), c.bars)
            << c.w << "x" << c.h << " " << c.display << "/" << c.source;
    }
    // A difference below 4 pixels gives no bars (320 x (1 - 1200 / 1204) = 1).
    EXPECT_EQ(ComputeBars(320, 240, 0, 0, PA{{400, 301}}), media::Bands{});
}

TEST(Clock, SlotsDropAndRepeatPictures) {
    EXPECT_DOUBLE_EQ(FrameDuration(25, 1), 400000.0);
    EXPECT_NEAR(FrameDuration(30000, 1001), 333666.67, 0.01);
    EXPECT_EQ(SlotTime(3, FrameDuration(30000, 1001)), 1001000);
    EXPECT_EQ(SlotTime(1, FrameDuration(30000, 1001)), 333666);
}

TEST(Clock, APictureIsPastOnlyWhenItsSlotWentByBeyondRounding) {
    const double d2997 = FrameDuration(30000, 1001);  // 333666.67 ticks
    const double d25 = FrameDuration(25, 1);
    struct Case {
        int64_t slot, picture;
        double duration;
        bool past;
    } cases[] = {
        {333666, 330000, d2997, false},   // stamped 33 ms, slot at 33.37 ms: on time
        {667333, 670000, d2997, false},   // stamped 67 ms: after the slot
        {1001000, 1000000, d2997, false}, // 100 ms against 100.1 ms
        {333666, 0, d2997, true},         // a whole frame behind
        {800000, 400000, d25, true},      // 25 fps: the previous slot's picture
        {400000, 400000, d25, false},     // exactly on the slot
        {400000, 349999, d25, true},      // just over an eighth of a frame early
        {400000, 350000, d25, false},     // an eighth of a frame early
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureIsPast(c.slot, c.picture, c.duration), c.past) << c.slot << " " << c.picture;
}

TEST(Progress, PercentOfDurationCappedAt99) {
    EXPECT_EQ(ProgressPercent(0, 100), 0);
    EXPECT_EQ(ProgressPercent(5'000'000, 10'000'000), 50);
    EXPECT_EQ(ProgressPercent(9'999'999, 10'000'000), 99);
    EXPECT_EQ(ProgressPercent(30'000'000, 10'000'000), 99);
    EXPECT_EQ(ProgressPercent(10'000'000, kDefaultDuration), 0);
    EXPECT_EQ(ProgressPercent(200'000'000, kDefaultDuration), 1);
}

TEST(Silence, GapsAboveTwentyMillisecondsAreFilled) {
    struct Case { int64_t sound, consumed; int32_t rate, ch; uint64_t samples; } cases[] = {
        {10'000'000, 0, 48000, 2, 96000},     // sound 1 s late: 1 s of silence
        {200'000, 0, 48000, 2, 0},            // exactly 20 ms: nothing
        {200'001, 0, 48000, 2, 1920},         // 1920.0096 -> 1920
        {0, 5'000'000, 48000, 2, 0},          // early sound: nothing, never dropped
        {10'000'000, 0, 44100, 1, 44100},
        {333'333, 0, 44100, 2, 2940},         // 2939.99 -> 2939 -> whole frames: 2940
    };
    for (auto c : cases) {
        EXPECT_EQ(SilenceSamples(c.sound, c.consumed, c.rate, c.ch), c.samples) << c.sound;
    }
    EXPECT_EQ(ConsumedTime(96000, 2, 48000), 10'000'000);
    EXPECT_EQ(ConsumedTime(1, 2, 48000), 104);
}

TEST(Padding, TargetAndLastSlot) {
    // 25 fps, 2 s: slots up to 1.6 s (frames out 49 -> 1.96 s) are padded.
    const double fd = FrameDuration(25, 1);
    EXPECT_TRUE(NeedsPadding(48, fd, 20'000'000));   // 1.92 < 1.96
    EXPECT_FALSE(NeedsPadding(49, fd, 20'000'000));  // 1.96 == 1.96: done at 49 frames
    EXPECT_FALSE(NeedsPadding(0, fd, 0));
    EXPECT_EQ(PaddingTarget(20'000'000, 99, 10'000'000), 20'000'000);
    EXPECT_EQ(PaddingTarget(0, 30'000'000, 30'000'000), 30'000'000);
    EXPECT_EQ(PaddingTarget(0, 0, 5'000'000), 0);
    // A stated hour after two seconds read: ten seconds of padding at most.
    EXPECT_EQ(PaddingTarget(36'000'000'000, 20'000'000, 20'000'000), 20'000'000 + kPaddingSlack);
    EXPECT_EQ(PaddingTarget(kPaddingSlack + 20'000'000, 0, 20'000'000), kPaddingSlack + 20'000'000);
}
