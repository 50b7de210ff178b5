// Stamping, interleaving, sample tables and failures of the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "tests/mp4/writer_fixture.h"
#include "tests/support/test_support.h"

using mp4::Mp4Layout;
using mp4::Mp4VideoCodec;
using mp4_test::Be;
using mp4_test::Hex;
using mp4_test::ReadBe;

namespace {

// Writer fixture plus a helper that reads back, from the finished file, the order in which the
// samples of different traks were laid down.
struct SamplesTest : mp4_test::WriterFixture {
    // Which sample of which trak sits at each position, in file order.
    std::vector<std::pair<int, int>> FileOrder(int traks) const {
        // Each entry is (chunk offset, trak index, sample index), and std::sort compares the
        // offset first, so sorting puts the samples in the order their bytes sit in the file. Each
        // chunk offset is taken as one sample; the record growth test checks this by matching the
        // offset count to the sample count.
        std::vector<std::tuple<uint64_t, int, int>> all;
        for (int t = 0; t < traks; ++t) {
            std::vector<uint64_t> offsets = ChunkOffsets(t);
            for (size_t i = 0; i < offsets.size(); ++i) all.emplace_back(offsets[i], t, static_cast<int>(i));
        }
        std::sort(all.begin(), all.end());
        std::vector<std::pair<int, int>> order;
        for (auto& [offset, t, i] : all) order.emplace_back(t, i);
        return order;
    }
};

// Track indexes follow the order of the Add calls: video 0, audio 1. Video at 25 per second is 40
// ms a frame, and audio of 1024 samples at 48000 Hz is 21.33 ms a frame. At 0 ms both tracks have
// a sample, and video, which arrived first, goes first. Then audio at 21.3 comes before video at
// 40, audio at 42.7 and 64 comes before video at 80, and so on.
TEST_F(SamplesTest, VideoAt25AndAudioAt48kHzInterleaveByDecodeTime) {
    Open(Mp4Layout::Ipod);
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
    const int32_t a = writer.AddAudioTrack(64, 48000, 1, 1024).value;
    ASSERT_TRUE(writer.WriteHeader().ok());
    // Video arrives first at time 0, then all audio, then more video.
    ASSERT_TRUE(Video(v, 0, 10, true).ok());
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Audio(a, i, 20).ok());
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(Video(v, i, 10, true).ok());
    ASSERT_TRUE(writer.Finish().ok());
    // Video at 0, 40, 80, 120 ms; audio at 0, 21.3, 42.7, 64, 85.3, 106.7 ms.
    std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 2}, {1, 3},
                                                 {0, 2}, {1, 4}, {1, 5}, {0, 3}};
    EXPECT_EQ(FileOrder(2), expected);
}

// Both tracks step by the same time, because 1000 samples at 48000 Hz and one frame at 48 per
// second are each 1/48 s. Times tie at 0 and at 1/48 s, and at each tie the audio packet, handed
// over before the video one, is written first. The two audio packets do not both go ahead of video
// just because both arrived earlier.
TEST_F(SamplesTest, EqualTimesKeepTheirArrivalOrder) {
    Open(Mp4Layout::Ipod);
    const int32_t a = writer.AddAudioTrack(64, 48000, 1, 1000).value;
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 48).value;  // 1000/48000 s each
    ASSERT_TRUE(writer.WriteHeader().ok());
    ASSERT_TRUE(Audio(a, 0, 5).ok());
    ASSERT_TRUE(Audio(a, 1, 5).ok());
    ASSERT_TRUE(Video(v, 0, 5, true).ok());
    ASSERT_TRUE(Video(v, 1, 5, true).ok());
    ASSERT_TRUE(writer.Finish().ok());
    // Track indexes: audio 0, video 1. At equal times the earlier arrival goes first.
    EXPECT_EQ(FileOrder(2), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

// head is the file size just after the header, and it stays unchanged while only video has
// arrived.
TEST_F(SamplesTest, PacketsWaitUntilTheOtherTrackHasOne) {
    Open(Mp4Layout::Ipod);
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
    const int32_t a = writer.AddAudioTrack(64, 48000, 1, 1024).value;
    ASSERT_TRUE(writer.WriteHeader().ok());
    const uint64_t head = data->size;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Video(v, i, 100, true).ok());
    EXPECT_EQ(data->size, head);  // all queued
    ASSERT_TRUE(Audio(a, 0, 100).ok());
    EXPECT_EQ(data->size, head + 200);  // video 0 and audio 0 released; video 1 (40 ms) waits for audio
    ASSERT_TRUE(writer.Finish().ok());
    // Finish writes the video still waiting, at 40 to 160 ms, in order after the samples already
    // out.
    EXPECT_EQ(FileOrder(2), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
}

// With one track nothing has to wait, so each call grows the file by exactly the frame's size.
TEST_F(SamplesTest, VideoOnlyIsWrittenAtOnceAsTrackOne) {
    Open(Mp4Layout::Ipod);
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::Mpeg4Part2, 500, 16, 16, 1, 25).value;
    ASSERT_EQ(v, 0);
    ASSERT_TRUE(writer.WriteHeader().ok());
    for (int i = 0; i < 3; ++i) {
        const uint64_t before = data->size;
        ASSERT_TRUE(Video(v, i, 50, true).ok());
        EXPECT_EQ(data->size, before + 50);
    }
    ASSERT_TRUE(writer.Finish().ok());
    EXPECT_EQ(mp4_test::CountBoxes(Boxes(), "moov/trak"), 1);
    // In a version 0 tkhd the track ID follows the 8-byte box header, the version and flags and
    // two 4-byte times, so it sits at byte 20. In mvhd, byte 104 is the next track ID, one past
    // the highest ID used.
    EXPECT_EQ(ReadBe(BoxBytes("moov/trak/tkhd"), 20, 4), 1u);
    EXPECT_EQ(ReadBe(BoxBytes("moov/mvhd"), 104, 4), 2u);  // next track ID
}

// The video track gets no samples and is dropped from moov, but IDs follow track indexes: audio,
// index 1, stays ID 2 and the next track ID is 3. The smhd box shows the remaining trak is the
// sound one, and byte 24 of the version 0 mvhd is the movie duration.
TEST_F(SamplesTest, ATrackWithoutSamplesIsLeftOutAndTheOtherKeepsItsId) {
    Open(Mp4Layout::Ipod);
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
    const int32_t a = writer.AddAudioTrack(64, 48000, 2, 1024).value;
    ASSERT_TRUE(writer.WriteHeader().ok());
    (void)v;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Audio(a, i, 30).ok());
    ASSERT_TRUE(writer.Finish().ok());
    auto boxes = Boxes();
    EXPECT_EQ(mp4_test::CountBoxes(boxes, "moov/trak"), 1);
    EXPECT_EQ(ReadBe(BoxBytes("moov/trak/tkhd"), 20, 4), 2u);
    EXPECT_EQ(ReadBe(BoxBytes("moov/mvhd"), 104, 4), 3u);
    EXPECT_EQ(mp4_test::CountBoxes(boxes, "moov/trak/mdia/minf/smhd"), 1);
    // 4 × 1024 samples at 48 kHz = 85.33 ms, rounded up.
    EXPECT_EQ(ReadBe(BoxBytes("moov/mvhd"), 24, 4), 86u);
}

// A zero-size frame adds no sample. For video it still uses up its 40 ms slot, so the next frame
// is stamped 80 ms. A zero-size audio packet is dropped without taking a slot, so the audio that
// follows is numbered from 0 again and stamped 0, 21.3, 42.7 and 64 ms, all ahead of video at 80.
TEST_F(SamplesTest, EmptyFramesLeaveNoSampleButVideoKeepsCounting) {
    Open(Mp4Layout::Ipod);
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
    const int32_t a = writer.AddAudioTrack(64, 48000, 1, 1024).value;
    ASSERT_TRUE(writer.WriteHeader().ok());
    ASSERT_TRUE(Video(v, 0, 10, true).ok());
    ASSERT_TRUE(Video(v, 1, 0, false).ok());   // takes the 40 ms slot, leaves nothing
    ASSERT_TRUE(Video(v, 2, 10, false).ok());  // stamped 80 ms
    ASSERT_TRUE(Audio(a, 0, 0).ok());          // ignored: no slot
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Audio(a, i, 10).ok());  // 0 .. 64 ms
    ASSERT_TRUE(writer.Finish().ok());
    EXPECT_EQ(FileOrder(2), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 1}}));
    EXPECT_EQ(TableEntries("moov/trak/mdia/minf/stbl/stts", 0, 16, 4), (std::vector<uint64_t>{2, 1}));
    // Audio's time-to-sample table holds a single entry of four samples of 1024 ticks each, and
    // the empty packet is not counted. Both tables are read as 4-byte values from byte 16, after
    // the entry count.
    EXPECT_EQ(TableEntries("moov/trak/mdia/minf/stbl/stts", 1, 16, 4), (std::vector<uint64_t>{4, 1024}));
}

// The sync sample table appears only when some frame is not a key frame. Its numbers are 1-based,
// so keys at positions 0, 2 and 3 give 1, 3 and 4. A file with no key frame at all still gets the
// table, with zero entries.
TEST_F(SamplesTest, KeySampleTableOnlyWithNonKeyFrames) {
    struct Case {
        std::vector<bool> keys;
        bool table;
        std::vector<uint64_t> numbers;
    } cases[] = {
        {{true, true, true}, false, {}},
        {{true, false, true, true}, true, {1, 3, 4}},
        {{false, false}, true, {}},
    };
    for (const Case& c : cases) {
        // Each case starts a fresh in-memory file, so boxes from the previous case are not read
        // back.
        data = std::make_shared<mp4_test::MemoryFileData>();
        Open(Mp4Layout::Ipod);
        const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
        ASSERT_TRUE(writer.WriteHeader().ok());
        for (size_t i = 0; i < c.keys.size(); ++i) ASSERT_TRUE(Video(v, static_cast<int32_t>(i), 10, c.keys[i]).ok());
        ASSERT_TRUE(writer.Finish().ok());
        auto boxes = Boxes();
        ASSERT_EQ(mp4_test::CountBoxes(boxes, "moov/trak/mdia/minf/stbl/stss"), c.table ? 1 : 0);
        if (!c.table) continue;
        // Byte 12, after the box header and the version and flags, is the entry count.
        EXPECT_EQ(ReadBe(BoxBytes("moov/trak/mdia/minf/stbl/stss"), 12, 4), c.numbers.size());
        EXPECT_EQ(TableEntries("moov/trak/mdia/minf/stbl/stss", 0, 16, 4), c.numbers);
    }
}

// stsz stores one shared size when every sample has the same size. When any differ it stores 0
// there, followed by the per-sample list. That gives 20 bytes for the header, version and flags,
// size and count, plus 4 per listed size, so 32 bytes for three sizes. A single sample counts as
// uniform.
TEST_F(SamplesTest, SampleSizeTableListsSizesOnlyWhenTheyDiffer) {
    struct Case {
        std::vector<size_t> sizes;
        std::string expected;
    } cases[] = {
        {{6, 6, 6}, Be().u32(20).tag("stsz").u32(0).u32(6).u32(3)},
        {{6, 7, 6}, Be().u32(32).tag("stsz").u32(0).u32(0).u32(3).u32(6).u32(7).u32(6)},
        {{9}, Be().u32(20).tag("stsz").u32(0).u32(9).u32(1)},
    };
    for (const Case& c : cases) {
        data = std::make_shared<mp4_test::MemoryFileData>();
        Open(Mp4Layout::Ipod);
        const int32_t a = writer.AddAudioTrack(64, 48000, 1, 1024).value;
        ASSERT_TRUE(writer.WriteHeader().ok());
        for (size_t i = 0; i < c.sizes.size(); ++i) ASSERT_TRUE(Audio(a, static_cast<int32_t>(i), c.sizes[i]).ok());
        ASSERT_TRUE(writer.Finish().ok());
        EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/minf/stbl/stsz")), Hex(c.expected));
        // No case writes a sync sample table for the audio trak.
        EXPECT_EQ(mp4_test::CountBoxes(Boxes(), "moov/trak/mdia/minf/stbl/stss"), 0);
    }
}

// 2 * kSampleRecordStep + 1 samples push the sample records past their step twice. Sizes cycle
// through 1, 2 and 3 bytes, and every hundredth frame is a key.
TEST_F(SamplesTest, RecordsSurviveGrowingPastTheStep) {
    Open(Mp4Layout::Ipod);
    data->logWrites = false;
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
    ASSERT_TRUE(writer.WriteHeader().ok());
    const int32_t count = 2 * mp4::kSampleRecordStep + 1;
    for (int32_t i = 0; i < count; ++i) ASSERT_TRUE(Video(v, i, 1 + static_cast<size_t>(i % 3), i % 100 == 0).ok());
    ASSERT_TRUE(writer.Finish().ok());
    std::vector<uint64_t> offsets = ChunkOffsets(0);
    std::vector<uint64_t> sizes = TableEntries("moov/trak/mdia/minf/stbl/stsz", 0, 20, 4);
    ASSERT_EQ(offsets.size(), static_cast<size_t>(count));
    ASSERT_EQ(sizes.size(), static_cast<size_t>(count));
    // The first sample starts right after the 48 bytes written by WriteHeader, and each later one
    // follows the previous with no gap.
    uint64_t expectedOffset = 48;
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(offsets[static_cast<size_t>(i)], expectedOffset) << i;
        ASSERT_EQ(sizes[static_cast<size_t>(i)], 1u + static_cast<uint64_t>(i % 3)) << i;
        expectedOffset += sizes[static_cast<size_t>(i)];
    }
    // Frame 0 is a key, so the key count is count / 100 + 1.
    EXPECT_EQ(TableEntries("moov/trak/mdia/minf/stbl/stss", 0, 16, 4).size(), static_cast<size_t>(count / 100 + 1));
}

// Capacity leaves 2500 bytes after the 48-byte header, so two 1000-byte frames fit and the third
// fails with ENOSPC. written is incremented on every call, the failed one included, so it ends at
// 3.
TEST_F(SamplesTest, AFullDiskIsReportedAndNoMovieBoxIsWritten) {
    Open(Mp4Layout::Ipod);
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
    ASSERT_TRUE(writer.WriteHeader().ok());
    data->capacity = 48 + 2500;
    media::Result result;
    int written = 0;
    while (result.ok() && written < 10) result = Video(v, written++, 1000, true);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(Video(v, written, 1000, true), result);  // stays failed
    // Finish hands back the stored error, and the file gets no movie box.
    EXPECT_EQ(writer.Finish().error, result.error);
    EXPECT_EQ(mp4_test::CountBoxes(Boxes(), "moov"), 0);
}

// The three video frames are still queued, waiting for audio that never comes. Finish writes their
// 300 bytes, which fit, and then runs out of room in the movie box.
TEST_F(SamplesTest, AFailureWhileWritingTheMovieBoxIsReported) {
    Open(Mp4Layout::Ipod);
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
    const int32_t a = writer.AddAudioTrack(64, 48000, 1, 1024).value;
    ASSERT_TRUE(writer.WriteHeader().ok());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Video(v, i, 100, true).ok());  // queued, waiting for audio
    data->capacity = 48 + 300 + 200;  // the samples fit, the movie box does not
    EXPECT_FALSE(writer.Finish().ok());
    EXPECT_EQ(writer.Finish(), writer.Finish());  // a second call changes nothing
    (void)a;
}

// After a successful Finish, another Finish succeeds without writing, a new frame is refused with
// EINVAL and Close adds nothing. The bytes therefore match those after the first Finish.
TEST_F(SamplesTest, FinishTwiceWritesOneMovieBox) {
    Open(Mp4Layout::Ipod);
    const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
    ASSERT_TRUE(writer.WriteHeader().ok());
    ASSERT_TRUE(Video(v, 0, 10, true).ok());
    ASSERT_TRUE(writer.Finish().ok());
    const std::string first = data->Bytes();
    EXPECT_TRUE(writer.Finish().ok());
    uint8_t byte = 1;
    EXPECT_EQ(writer.WriteVideoFrame(&byte, 1, v, 1).error, EINVAL);
    writer.Close();
    EXPECT_EQ(data->Bytes(), first);
}

// Only one video and one audio track may be added, and a second of either is refused. Track index
// 2 does not exist. A frame before WriteHeader, a negative size and null data with a nonzero size
// are each refused with EINVAL. Open with a null file gives EBADF, and Finish on a writer never
// opened gives EINVAL.
TEST_F(SamplesTest, BadCallsAreRefused) {
    Open(Mp4Layout::Ipod);
    const media::ResultOr<int32_t> video = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25);
    EXPECT_TRUE(video.ok());
    EXPECT_EQ(video.value, 0);
    EXPECT_EQ(writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).result.error, EINVAL);
    const media::ResultOr<int32_t> audio = writer.AddAudioTrack(64, 48000, 1, 1024);
    EXPECT_TRUE(audio.ok());
    EXPECT_EQ(audio.value, 1);
    EXPECT_EQ(writer.AddAudioTrack(64, 48000, 1, 1024).result.error, EINVAL);
    EXPECT_EQ(writer.SetDecoderConfig(2, nullptr, 0).error, EINVAL);
    uint8_t byte = 0;
    EXPECT_EQ(writer.WriteVideoFrame(&byte, 1, 0, 1).error, EINVAL);  // before the header
    ASSERT_TRUE(writer.WriteHeader().ok());
    EXPECT_EQ(writer.WriteVideoFrame(&byte, 1, 2, 1).error, EINVAL);
    EXPECT_EQ(writer.WriteVideoFrame(&byte, -1, 0, 1).error, EINVAL);
    EXPECT_EQ(writer.WriteVideoFrame(nullptr, 4, 0, 1).error, EINVAL);
    mp4::Mp4Writer unopened;
    EXPECT_EQ(unopened.Open(Mp4Layout::Ipod, nullptr).error, EBADF);
    EXPECT_EQ(unopened.Finish().error, EINVAL);
}

// OutputFile calls return 0 or a negative errno. The write after seeking to 1 overwrites bytes 1
// and 2 with 1 and 2, giving 01 01 02 04 05, and Tell then reports 3. A negative seek gives
// -EINVAL, and a file in a missing folder cannot be opened.
TEST(RealOutputFile, WritesSeeksAndFailsWithoutAFolder) {
    testing_support::TempDir dir;
    std::unique_ptr<mp4::OutputFile> file = mp4::OpenOutputFile(dir / "a.bin");
    ASSERT_NE(file, nullptr);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(file->Write(bytes, 5), 0);
    EXPECT_EQ(file->Tell(), 5);
    EXPECT_EQ(file->Seek(1), 0);
    EXPECT_EQ(file->Write(bytes, 2), 0);
    EXPECT_EQ(file->Tell(), 3);
    EXPECT_EQ(file->Seek(-1), -EINVAL);
    file.reset();
    EXPECT_EQ(testing_support::ReadFile(dir / "a.bin"), std::string("\x01\x01\x02\x04\x05", 5));
    EXPECT_EQ(mp4::OpenOutputFile(dir / "missing" / "b.bin"), nullptr);
}

// /dev/full can be opened, but every write to it fails with ENOSPC, which Write passes back
// negated.
TEST(RealOutputFile, AFullDeviceIsReported) {
    std::unique_ptr<mp4::OutputFile> file = mp4::OpenOutputFile("/dev/full");
    if (!file) GTEST_SKIP() << "/dev/full is not available";
    const uint8_t bytes[16] = {};
    EXPECT_EQ(file->Write(bytes, sizeof bytes), -ENOSPC);
}

}  // namespace
