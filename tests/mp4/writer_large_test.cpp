// The 64-bit forms: a media data box beyond 4 GiB (written into a sparse
// in-memory file) and durations that need version-1 headers.
#include <gtest/gtest.h>

#include "tests/mp4/writer_fixture.h"

using mp4::Mp4Layout;
using mp4::Mp4VideoCodec;
using mp4_test::Be;
using mp4_test::Hex;
using mp4_test::ReadBe;

namespace {

struct LargeTest : mp4_test::WriterFixture {
    // Each sample is 16 MiB, so 256 samples are one byte past 4 GiB.
    static constexpr size_t kChunk = size_t{16} << 20;

    // Video-only iPod file whose samples add up to `total` bytes; each
    // sample starts with its number so offsets can be checked.
    void WriteMediaData(uint64_t total) {
        Open(Mp4Layout::Ipod);
        data->logWrites = false;
        const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, 1, 25).value;
        ASSERT_TRUE(writer.WriteHeader().ok());
        std::vector<uint8_t> sample(kChunk, 0);
        uint32_t index = 0;
        // The loop writes full samples, then whatever is left. For total 4294967287 that is 255
        // samples of 16777216 bytes and a last one of 16777207, which is 256 in all.
        for (uint64_t left = total; left > 0; ++index) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
            // The first four bytes hold index+1 in big-endian order. The buffer is reused, so its
            // other bytes stay zero.
            for (int i = 0; i < 4; ++i) sample[static_cast<size_t>(i)] = static_cast<uint8_t>((index + 1) >> (24 - 8 * i));
            ASSERT_TRUE(writer.WriteVideoFrame(sample.data(), static_cast<int32_t>(size), v, 1).ok());
            left -= size;
        }
        ASSERT_TRUE(writer.Finish().ok());
    }

    // Expects one offset per sample, each one kChunk after the last, with the sample's own number
    // stored at that offset.
    void ExpectWideChunkOffsets(uint64_t firstSample) {
        std::vector<uint64_t> offsets = ChunkOffsets(0);
        ASSERT_EQ(offsets.size(), 256u);
        for (size_t i = 0; i < offsets.size(); ++i) {
            ASSERT_EQ(offsets[i], firstSample + i * kChunk) << i;
            ASSERT_EQ(ReadBe(data->Read(offsets[i], 4), 0, 4), i + 1) << i;
        }
    }
};

// With its 8-byte header this media data box is 4294967295 bytes, the largest size a 32-bit field
// holds. ftyp takes 32 bytes, wide takes 8 and mdat starts at 40, so samples begin at 48.
TEST_F(LargeTest, LargestMediaDataThatKeepsTheShortHeader) {
    const uint64_t total = 4294967287;  // + 8 = 4294967295
    WriteMediaData(total);
    auto boxes = Boxes();
    EXPECT_EQ(mp4_test::Paths(boxes).at(0), "ftyp");
    const mp4_test::Box* mdat = mp4_test::FindBox(boxes, "mdat");
    ASSERT_NE(mdat, nullptr) << mp4_test::FormatBoxes(boxes);
    EXPECT_EQ(mdat->offset, 40u);
    EXPECT_EQ(mdat->header, 8u);
    EXPECT_EQ(Hex(data->Read(32, 16)), Hex(Be().u32(8).tag("wide").u32(0xFFFFFFFF).tag("mdat")));
    // The movie box lies beyond 4 GiB, so the offsets take the 64-bit table.
    EXPECT_EQ(mp4_test::FindBox(boxes, "moov")->offset, 48 + total);
    // The narrow offset table must be absent.
    EXPECT_EQ(mp4_test::CountBoxes(boxes, "moov/trak/mdia/minf/stbl/stco"), 0);
    ExpectWideChunkOffsets(48);
}

// One more byte would not fit the 32-bit size. The writer drops the wide box and puts a 16-byte
// header in its place: size field 1, then a 64-bit size that covers the header. Samples still
// begin at 48.
TEST_F(LargeTest, OneMoreByteTakesTheLargeSizeHeaderFromTheWideBox) {
    const uint64_t total = 4294967288;
    WriteMediaData(total);
    auto boxes = Boxes();
    EXPECT_EQ(mp4_test::Paths(boxes).at(1), "mdat") << mp4_test::FormatBoxes(boxes);
    EXPECT_EQ(mp4_test::CountBoxes(boxes, "wide"), 0);
    const mp4_test::Box* mdat = mp4_test::FindBox(boxes, "mdat");
    ASSERT_NE(mdat, nullptr);
    EXPECT_EQ(mdat->offset, 32u);
    EXPECT_EQ(mdat->header, 16u);
    EXPECT_EQ(Hex(data->Read(32, 16)), Hex(Be().u32(1).tag("mdat").u64(total + 16)));
    EXPECT_EQ(mp4_test::FindBox(boxes, "moov")->offset, 48 + total);
    const std::string co64 = BoxBytes("moov/trak/mdia/minf/stbl/co64");
    // The entry count at byte 12 is 256, and the table is 16 + 256*8 = 2064 bytes.
    EXPECT_EQ(ReadBe(co64, 12, 4), 256u);
    EXPECT_EQ(co64.size(), 16u + 256 * 8);
    ExpectWideChunkOffsets(48);
}

// The cases expect the track and media headers to switch to version 1 from 2147483647 units on.
// The movie header switches only at 4294967295.
TEST_F(LargeTest, HeaderVersionsFollowTheDurations) {
    // One video track at 1000 units per second, `count` samples of `den` units.
    struct Case {
        int32_t den;
        int32_t count;
        bool mvhdWide, tkhdWide, mdhdWide;
    } cases[] = {
        {2147483646, 1, false, false, false},
        {2147483647, 1, false, true, true},        // 2147483647 units and ms
        {1431655764, 3, false, true, true},        // 4294967292 ms
        {1431655765, 3, true, true, true},         // 4294967295 ms
    };
    for (const Case& c : cases) {
        // A new in-memory file for each case means BoxBytes sees only that case's output.
        data = std::make_shared<mp4_test::MemoryFileData>();
        Open(Mp4Layout::Ipod);
        const int32_t v = writer.AddVideoTrack(Mp4VideoCodec::H264, 500, 16, 16, c.den, 1000).value;
        ASSERT_TRUE(writer.WriteHeader().ok());
        for (int32_t i = 0; i < c.count; ++i) ASSERT_TRUE(Video(v, i, 4, true).ok());
        ASSERT_TRUE(writer.Finish().ok());
        // The product is taken in 64 bits because 1431655765 * 3 = 4294967295 would overflow
        // int32.
        const uint64_t units = uint64_t{static_cast<uint32_t>(c.den)} * static_cast<uint32_t>(c.count);
        SCOPED_TRACE(units);
        const std::string mvhd = BoxBytes("moov/mvhd");
        const std::string tkhd = BoxBytes("moov/trak/tkhd");
        const std::string mdhd = BoxBytes("moov/trak/mdia/mdhd");
        // Version 1 widens the creation time, modification time and duration from 4 to 8 bytes
        // each, which adds 12 bytes.
        ASSERT_EQ(mvhd.size(), c.mvhdWide ? 120u : 108u);
        ASSERT_EQ(tkhd.size(), c.tkhdWide ? 104u : 92u);
        ASSERT_EQ(mdhd.size(), c.mdhdWide ? 44u : 32u);
        constexpr uint64_t kEpoch = 2082844800;
        // substr(8) skips the size and type. The first word puts the version in its top byte and
        // the flags below it.
        if (c.mvhdWide)
            EXPECT_EQ(Hex(mvhd.substr(8, 32)), Hex(Be().u32(0x01000000).u64(kEpoch).u64(kEpoch).u32(1000).u64(units)));
        else
            EXPECT_EQ(Hex(mvhd.substr(8, 20)), Hex(Be().u32(0).u32(kEpoch).u32(kEpoch).u32(1000).u32(units)));
        // The track header carries flags 0x0F, track id 1 and a reserved zero before its duration.
        if (c.tkhdWide)
            EXPECT_EQ(Hex(tkhd.substr(8, 36)),
                      Hex(Be().u32(0x0100000F).u64(kEpoch).u64(kEpoch).u32(1).u32(0).u64(units)));
        else
            EXPECT_EQ(Hex(tkhd.substr(8, 24)), Hex(Be().u32(0x0F).u32(kEpoch).u32(kEpoch).u32(1).u32(0).u32(units)));
        // The media header uses the track's timescale of 1000, followed by a trailing zero word.
        if (c.mdhdWide)
            EXPECT_EQ(Hex(mdhd.substr(8)), Hex(Be().u32(0x01000000).u64(kEpoch).u64(kEpoch).u32(1000).u64(units).u32(0)));
        else
            EXPECT_EQ(Hex(mdhd.substr(8)), Hex(Be().u32(0).u32(kEpoch).u32(kEpoch).u32(1000).u32(units).u32(0)));
    }
}

}  // namespace
