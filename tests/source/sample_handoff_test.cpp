/*
 * Exercises SampleHandoff, which reads samples out of a picture renderer and a sound renderer, and
 * the frame-rate helpers FrameRateFromFrameDuration and MeasureFrameRate. Each test delivers
 * samples through a renderer's input pin, as a decoder would, and reads them back through the
 * handoff, sometimes with the deliveries on a second thread while the reading thread blocks. Times
 * are in units of 100 ns, so one second is 10,000,000. ReadSample returns the byte count handed
 * over, and 0 once a stream has ended or been stopped, after Detach, or when no renderer was
 * attached for that stream.
 */
#include "source/sample_handoff.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/source/render_test_util.h"

namespace {

using namespace source;
using source_test::ConnectAndRun;
using source_test::Deliver;

// Both renderers are connected and running before Attach, so deliveries are queued at once; with
// withAudio false the handoff gets no sound renderer. The 4000 matches the sound type's 4000 bytes
// per second, the rate the split-sound test times its offsets by.
struct TwoStreams {
    CSampleRender video;
    CSampleRender audio;
    SampleHandoff handoff;
    TwoStreams(bool withAudio = true) {
        ConnectAndRun(video, kModeVideo);
        ConnectAndRun(audio, kModeAudio);
        handoff.Attach(&video, withAudio ? &audio : nullptr, 4000);
    }
};

TEST(SampleHandoff, PicturesOnlySourceReadsNoSound) {
    TwoStreams s(false);
    ASSERT_EQ(Deliver(s.video, 7, 100, 6), S_OK);
    uint8_t buffer[6] = {};
    int64_t t = -1;
    // With no sound renderer attached, a sound read returns 0 at once instead of waiting.
    EXPECT_EQ(s.handoff.ReadSample(buffer, 6, &t, StreamKind::Audio), 0);
    // The picture comes out with its start time 100 and all six of its bytes.
    EXPECT_EQ(s.handoff.ReadSample(buffer, 6, &t, StreamKind::Video), 6);
    EXPECT_EQ(t, 100);
    EXPECT_EQ(buffer[5], 7);
}

TEST(SampleHandoff, EndAfterTwoQueuedPictures) {
    TwoStreams s;
    ASSERT_EQ(Deliver(s.video, 1, 10, 6), S_OK);
    ASSERT_EQ(Deliver(s.video, 2, 20, 6), S_OK);
    s.video.GetPin(0)->EndOfStream();
    uint8_t buffer[6];
    int64_t t = 0;
    EXPECT_EQ(s.handoff.ReadSample(buffer, 6, &t, StreamKind::Video), 6);
    EXPECT_EQ(t, 10);
    EXPECT_EQ(s.handoff.ReadSample(buffer, 6, &t, StreamKind::Video), 6);
    EXPECT_EQ(t, 20);
    // After the end both queued pictures still come out in order, and every later read keeps
    // returning 0 instead of blocking.
    EXPECT_EQ(s.handoff.ReadSample(buffer, 6, &t, StreamKind::Video), 0);
    EXPECT_EQ(s.handoff.ReadSample(buffer, 6, &t, StreamKind::Video), 0);
}

TEST(SampleHandoff, ReadWithoutBufferDiscardsAndGivesTheTime) {
    TwoStreams s;
    ASSERT_EQ(Deliver(s.audio, 1, 55), S_OK);
    ASSERT_EQ(Deliver(s.audio, 2, 66), S_OK);
    int64_t t = 0;
    // A null buffer with size 0 takes the next sample and drops it, returning 1 rather than a byte
    // count and still reporting its start time; the following read gets the second sample.
    EXPECT_EQ(s.handoff.ReadSample(nullptr, 0, &t, StreamKind::Audio), 1);
    EXPECT_EQ(t, 55);
    uint8_t buffer[4];
    EXPECT_EQ(s.handoff.ReadSample(buffer, 4, &t, StreamKind::Audio), 4);
    EXPECT_EQ(t, 66);
    EXPECT_EQ(buffer[0], 2);
}

// Taking pictures themselves: each sample whole with its time, then the end.
TEST(SampleHandoff, PicturesTakenWholeUntilTheEnd) {
    TwoStreams s;
    ASSERT_EQ(Deliver(s.video, 1, 10, 3), S_OK);
    ASSERT_EQ(Deliver(s.video, 2, 20, 12), S_OK);
    s.video.GetPin(0)->EndOfStream();
    SamplePtr picture;
    int64_t t = 0;
    const uint8_t* data = nullptr;
    // ReadPicture hands over the sample itself and returns its full length, 3 and then 12, with no
    // caller's size to bound it; at the end it returns 0 and leaves the pointer empty.
    EXPECT_EQ(s.handoff.ReadPicture(&picture, &t), 3);
    EXPECT_EQ(t, 10);
    picture->GetPointer(&data);
    EXPECT_EQ(data[2], 1);
    EXPECT_EQ(s.handoff.ReadPicture(&picture, &t), 12);
    EXPECT_EQ(t, 20);
    picture->GetPointer(&data);
    EXPECT_EQ(data[11], 2);
    EXPECT_EQ(s.handoff.ReadPicture(&picture, &t), 0);
    EXPECT_FALSE(picture);
}

// Pictures always come as exactly the caller's size, never past the
// sample's bytes or the caller's buffer.
TEST(SampleHandoff, PictureCopyIsBoundedBothWays) {
    TwoStreams s;
    ASSERT_EQ(Deliver(s.video, 5, 0, 3), S_OK);   // shorter than asked
    ASSERT_EQ(Deliver(s.video, 6, 1, 12), S_OK);  // longer than asked
    std::vector<uint8_t> buffer(8, 0xEE);
    int64_t t = 0;
    // The 3-byte sample fills bytes 0 to 2 and the rest of the asked 6 are zeroed, while the two
    // 0xEE bytes past the asked size stay untouched; the 12-byte sample is cut to 6. Either way
    // the return is the asked size.
    EXPECT_EQ(s.handoff.ReadSample(buffer.data(), 6, &t, StreamKind::Video), 6);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{5, 5, 5, 0, 0, 0, 0xEE, 0xEE}));
    EXPECT_EQ(s.handoff.ReadSample(buffer.data(), 6, &t, StreamKind::Video), 6);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{6, 6, 6, 6, 6, 6, 0xEE, 0xEE}));
}

// Sound longer than the caller's buffer is handed out over several reads;
// the rest is timed by its offset (4000 bytes per second here).
TEST(SampleHandoff, LongSoundSampleIsSplitNotDropped) {
    TwoStreams s;
    std::vector<uint8_t> bytes(10);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    // Ten bytes starting at 1000 with stop 2000; the later pieces lie past 2000, so they are timed
    // from the byte rate and not from the stop time.
    InputSample sample{bytes, 1000, 2000, nullptr};
    ASSERT_EQ(s.audio.GetPin(0)->Receive(sample), S_OK);
    ASSERT_EQ(Deliver(s.audio, 99, 5000, 2), S_OK);
    s.audio.GetPin(0)->EndOfStream();

    uint8_t buffer[4];
    int64_t t = 0;
    std::vector<uint8_t> got;
    std::vector<int64_t> times;
    int32_t n;
    // Sound reads return only what was copied: 4, 4 and 2 from the ten-byte sample, then 2 from
    // the next, and 0 after the end stops the loop.
    while ((n = s.handoff.ReadSample(buffer, 4, &t, StreamKind::Audio)) > 0) {
        got.insert(got.end(), buffer, buffer + n);
        times.push_back(t);
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 99}));
    // At 4000 bytes per second one byte lasts 10,000,000 / 4000 = 2500 units, so the piece
    // starting at byte 4 is timed 1000 + 4 * 2500 = 11000 and the one at byte 8 is 21000; the next
    // sample keeps its own time, 5000.
    EXPECT_EQ(times, (std::vector<int64_t>{1000, 1000 + 4 * 2500, 1000 + 8 * 2500, 5000}));
}

TEST(SampleHandoff, EmptySoundSampleReadsAsTheEnd) {
    TwoStreams s;
    ASSERT_EQ(Deliver(s.audio, 0, 0, 0), S_OK);
    uint8_t buffer[4];
    int64_t t = 0;
    // A zero-length sound sample reads as 0, just like the end of the stream, though no end was
    // sent.
    EXPECT_EQ(s.handoff.ReadSample(buffer, 4, &t, StreamKind::Audio), 0);
}

TEST(SampleHandoff, DetachedReadsNothing) {
    TwoStreams s;
    ASSERT_EQ(Deliver(s.video, 1, 1, 6), S_OK);
    s.handoff.Detach();
    int64_t t = 0;
    // After Detach a picture already queued is no longer read.
    EXPECT_EQ(s.handoff.ReadSample(nullptr, 0, &t, StreamKind::Video), 0);
}

// The decoder holds the sound back until it has handed over far more sound
// than the queue takes, then delivers the picture: the worker waiting for
// the picture must keep raising the sound queue's limit.
TEST(SampleHandoff, WaitingForAPictureKeepsTheSoundFlowing) {
    TwoStreams s;
    // Forty sound samples go in before the one picture, far past the renderer's starting limit of
    // five, so the decoder thread can only reach the picture if the reader's wait keeps raising
    // the sound queue's limit.
    std::thread decoder([&] {
        for (int i = 0; i < 40; ++i) Deliver(s.audio, static_cast<uint8_t>(i), i);
        Deliver(s.video, 200, 1234, 6);
        s.video.GetPin(0)->EndOfStream();
        s.audio.GetPin(0)->EndOfStream();
    });
    uint8_t buffer[6];
    int64_t t = 0;
    // This read blocks until the picture arrives, which can only happen once all forty sound
    // deliveries have returned.
    EXPECT_EQ(s.handoff.ReadSample(buffer, 6, &t, StreamKind::Video), 6);
    EXPECT_EQ(t, 1234);
    decoder.join();
    int sound = 0;
    while (s.handoff.ReadSample(buffer, 6, &t, StreamKind::Audio) > 0) ++sound;
    // Each four-byte sound sample fits the six-byte buffer, so exactly 40 reads show none was
    // dropped or split while the queue was raised.
    EXPECT_EQ(sound, 40);
    EXPECT_EQ(s.handoff.ReadSample(buffer, 6, &t, StreamKind::Video), 0);
}

// A stop while the worker waits releases it; what was queued stays readable.
TEST(SampleHandoff, StopEndsAWaitingRead) {
    TwoStreams s;
    std::thread stopper([&] {
        Deliver(s.audio, 1, 1);
        s.video.Stop();
        s.audio.Stop();
    });
    int64_t t = 0;
    // Blocks on the empty picture queue until the stop, which makes it return 0.
    EXPECT_EQ(s.handoff.ReadSample(nullptr, 0, &t, StreamKind::Video), 0);
    stopper.join();
    // The sound sample delivered before the stop is still read, then 0 follows.
    EXPECT_EQ(s.handoff.ReadSample(nullptr, 0, &t, StreamKind::Audio), 1);
    EXPECT_EQ(s.handoff.ReadSample(nullptr, 0, &t, StreamKind::Audio), 0);
}

// One table row: a frame duration in 100 ns units and the rate expected back for it.
struct DurationCase {
    int64_t avgTimePerFrame;
    FrameRate expected;
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.avgTimePerFrame; }

class FrameRateFromDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FrameRateFromDuration, Table) {
    EXPECT_EQ(FrameRateFromFrameDuration(GetParam().avgTimePerFrame), GetParam().expected);
}

// Each duration is 10,000,000 divided by the rate: 10,000,000 / 417083 is about 23.976 frames a
// second and gives 24000/1001, while 416666 gives 24000/1000. The 111 row, about 90,000 frames a
// second, gets numerator 0 with the denominator still 1000.
INSTANTIATE_TEST_SUITE_P(
    Examples, FrameRateFromDuration,
    ::testing::Values(DurationCase{417083, {24000, 1001}}, DurationCase{416666, {24000, 1000}},
                      DurationCase{400000, {25000, 1000}}, DurationCase{333667, {30000, 1001}},
                      DurationCase{333333, {30000, 1000}}, DurationCase{666666, {15000, 1000}},
                      DurationCase{200000, {50000, 1000}}, DurationCase{1000000, {10000, 1000}},
                      DurationCase{166833, {60000, 1001}}, DurationCase{166667, {60000, 1000}},
                      DurationCase{208542, {48000, 1001}},
                      DurationCase{111, {0, 1000}}));

// A scripted source for the measurement: picture and sound start times.
struct Script {
    explicit Script(std::vector<int64_t> v = {}, std::vector<int64_t> a = {})
        : video(std::move(v)), audio(std::move(a)) {}
    std::vector<int64_t> video;
    std::vector<int64_t> audio;
    size_t nextVideo = 0;
    size_t nextAudio = 0;

    // The reader gives the next scripted start time of the asked stream and returns 1, or 0 once
    // that list is used up; nextVideo and nextAudio then show the tests how far the measurement
    // read.
    SampleTimeReader Reader() {
        return [this](int64_t* t, StreamKind kind) -> int32_t {
            std::vector<int64_t>& times = kind == StreamKind::Video ? video : audio;
            size_t& next = kind == StreamKind::Video ? nextVideo : nextAudio;
            if (next >= times.size()) return 0;
            *t = times[next++];
            return 1;
        };
    }
};

// Times are offset + i * step truncated to whole units, e.g. step 333666.67 gives 0, 333666,
// 667333.
std::vector<int64_t> Times(int count, double step, int64_t offset = 0) {
    std::vector<int64_t> t;
    for (int i = 0; i < count; ++i) t.push_back(offset + static_cast<int64_t>(i * step));
    return t;
}

TEST(MeasureFrameRate, NtscPicturesWithSound) {
    // Pictures 1001/30000 s apart (333666.67 units) and sound 213333.33 units apart.
    Script s{Times(60, 333666.67), Times(100, 213333.33)};
    EXPECT_EQ(MeasureFrameRate(s.Reader(), true), (FrameRate{30000, 1001}));
    // Sound was read up to just past the last picture counted, no further.
    EXPECT_GT(s.nextAudio, 40u);
    EXPECT_LT(s.nextAudio, 50u);
    // The picture at index 30 is at about 10,010,000, the first past one second, so 31 pictures
    // are read; sound up to that time is about 10,010,000 / 213333.33, roughly 47 samples, inside
    // the bounds 40 to 50.
    EXPECT_EQ(s.nextVideo, 31u);
}

TEST(MeasureFrameRate, SoundEndingEarlyLeavesPicturesAlone) {
    Script s{Times(60, 400000), Times(3, 213333)};
    EXPECT_EQ(MeasureFrameRate(s.Reader(), true), (FrameRate{25000, 1000}));
    // With only three sound times the sound list is read to its end, and the rate still comes from
    // the pictures.
    EXPECT_EQ(s.nextAudio, 3u);
}

TEST(MeasureFrameRate, OddRateGivesThousandths) {
    Script s{Times(30, 10'000'000 / 12.5)};
    // 10,000,000 / 12.5 = 800000 units per picture, and 12.5 frames a second comes back as
    // 12500/1000.
    EXPECT_EQ(MeasureFrameRate(s.Reader(), false), (FrameRate{12500, 1000}));
}

// Pictures ending inside the first second: intervals between the pictures
// seen, not one per picture.
TEST(MeasureFrameRate, ShortClipIsMeasuredOnItsIntervals) {
    Script s{Times(12, 400000)};
    // Twelve pictures span 11 intervals of 400000 units, 4,400,000 units or 0.44 s in all; 11 /
    // 0.44 gives 25 a second, where counting the 12 pictures would give about 27.
    EXPECT_EQ(MeasureFrameRate(s.Reader(), false), (FrameRate{25000, 1000}));
}

TEST(MeasureFrameRate, NothingToMeasure) {
    Script late{Times(5, 400000, 12'000'000)};
    // Pictures that begin only 1.2 s in give 0/1000.
    EXPECT_EQ(MeasureFrameRate(late.Reader(), false), (FrameRate{0, 1000}));
    Script none;
    EXPECT_EQ(MeasureFrameRate(none.Reader(), true).numerator, 0);
    Script single{std::vector<int64_t>{0}};
    EXPECT_EQ(MeasureFrameRate(single.Reader(), false).numerator, 0);
    Script still{std::vector<int64_t>{5, 5, 5}};
    // An empty script, a single picture, and three pictures at the same time all leave no interval
    // to measure, so the numerator is 0.
    EXPECT_EQ(MeasureFrameRate(still.Reader(), false).numerator, 0);
}

}  // namespace
