/*
 * Checks the buffered big-endian output stream against a MemoryFile, which records every block
 * write. The tests cover byte order, how large blocks are split into 16384-byte writes, ordering
 * around buffered bytes, and Tell flushing before it reports. They also cover box sizes patched in
 * place by BeginBox and FinishBox, positions beyond 32 bits, and a sticky error once a write
 * fails. Each test inspects the shared MemoryFileData after Flush.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "mp4/output_stream.h"
#include "tests/mp4/memory_file.h"
#include "tests/mp4/test_bytes.h"

using mp4::Mp4OutputStream;
using mp4_test::Be;
using mp4_test::Hex;
using mp4_test::MemoryFile;
using mp4_test::MemoryFileData;

namespace {

struct StreamFixture : ::testing::Test {
    // Shared with the MemoryFile, so the test can still read the written bytes after the stream
    // has taken ownership of the file.
    std::shared_ptr<MemoryFileData> data = std::make_shared<MemoryFileData>();
    Mp4OutputStream out{std::make_unique<MemoryFile>(data)};
};

TEST_F(StreamFixture, BigEndianPutsAndTags) {
    // Only the low byte is written: 0x1AB gives AB.
    out.PutByte(0x1AB);
    out.PutBe16(0x1234);
    out.PutBe32(0xDEADBEEF);
    // 2^32 + 16 splits into the high word 00 00 00 01 and the low word 00 00 00 10.
    out.PutBe64((uint64_t{1} << 32) + 16);
    out.PutTag("M4V ");
    out.Flush();
    EXPECT_EQ(Hex(data->Bytes()),
              Hex(Be().u8(0xAB).u16(0x1234).u32(0xDEADBEEF).raw({0, 0, 0, 1, 0, 0, 0, 0x10}).tag("M4V ")));
}

TEST_F(StreamFixture, LargeBlockReachesTheFileInBufferSizedWrites) {
    std::string block(40000, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 256);
    out.PutBytes(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int64_t>(block.size()));
    // Two full 16384-byte buffers reach the file at once; the remaining 40000 - 32768 = 7232 bytes
    // stay buffered until Flush.
    EXPECT_EQ(data->writes, (std::vector<size_t>{16384, 16384}));
    out.Flush();
    EXPECT_EQ(data->writes, (std::vector<size_t>{16384, 16384, 7232}));
    EXPECT_EQ(data->Bytes(), block);
}

TEST_F(StreamFixture, BlocksAfterBufferedBytesKeepTheirOrder) {
    std::string expected;
    for (int round = 0; round < 5; ++round) {
        out.PutByte(static_cast<uint32_t>(round));
        expected += static_cast<char>(round);
        // Blocks of 9000, 18000 and so on up to 45000 bytes, each after one buffered byte, so
        // every block starts at a different offset in the buffer.
        std::string block(static_cast<size_t>(9000 * (round + 1)), static_cast<char>('a' + round));
        out.PutBytes(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int64_t>(block.size()));
        expected += block;
    }
    // A null pointer with size zero or a negative size adds no bytes, so `expected` stays
    // unchanged.
    out.PutBytes(nullptr, 0);
    out.PutBytes(nullptr, -5);
    out.Flush();
    EXPECT_EQ(data->Bytes(), expected);
    // Each write except the last is a full buffer; only the final Flush may be shorter.
    for (size_t i = 0; i + 1 < data->writes.size(); ++i) EXPECT_EQ(data->writes[i], 16384u) << i;
}

TEST_F(StreamFixture, TellFlushesFirst) {
    out.PutBe32(7);
    out.PutByte(1);
    EXPECT_EQ(out.Tell(), 5);
    // The file already holds the 5 bytes, so Tell flushed before reporting.
    EXPECT_EQ(data->size, 5u);
}

TEST_F(StreamFixture, FinishBoxPatchesTheSizeAndAppendingContinuesAfterIt) {
    out.PutTag("head");
    // The box starts at offset 4 after "head". With nothing inside it, FinishBox returns the
    // 8-byte header size.
    int64_t start = mp4::BeginBox(out, "free");
    EXPECT_EQ(out.FinishBox(start), 8);
    int64_t outer = mp4::BeginBox(out, "moov");
    int64_t inner = mp4::BeginBox(out, "trak");
    out.PutBe16(0xABCD);
    // trak holds 8 header bytes and 2 payload bytes (10); moov adds its own 8 bytes around that
    // (18).
    EXPECT_EQ(out.FinishBox(inner), 10);
    EXPECT_EQ(out.FinishBox(outer), 18);
    // Written after the patches, this byte lands at the end of the file, not at the patched size
    // field.
    out.PutByte(0xEE);
    out.Flush();
    EXPECT_EQ(Hex(data->Bytes()), Hex(Be().tag("head").u32(8).tag("free").u32(18).tag("moov").u32(10).tag("trak")
                                          .u16(0xABCD).u8(0xEE)));
}

TEST_F(StreamFixture, SeekBeyondFourGigabytesKeepsSixtyFourBitPositions) {
    // The offset 2^32 + 100 only fits in 64 bits; the sparse MemoryFile stores just the touched
    // page.
    const int64_t far = (int64_t{1} << 32) + 100;
    out.Seek(far);
    out.PutBe32(0x01020304);
    EXPECT_EQ(out.Tell(), far + 4);
    EXPECT_EQ(Hex(data->Read(static_cast<uint64_t>(far), 4)), "01 02 03 04");
    int64_t box = mp4::BeginBox(out, "co64");
    out.PutBe64(1);
    // 8 header bytes plus the 8-byte value.
    EXPECT_EQ(out.FinishBox(box), 16);
    EXPECT_EQ(mp4_test::ReadBe(data->Read(static_cast<uint64_t>(box), 4), 0, 4), 16u);
}

TEST_F(StreamFixture, FailedBlockWriteSetsTheErrorAndLaterWritesGoOn) {
    // The first 16384-byte block fits within 20000. The Flush of the remaining 13616 bytes stores
    // only 3616 and fails.
    data->capacity = 20000;
    EXPECT_EQ(out.error(), 0);
    std::vector<uint8_t> block(30000, 1);
    out.PutBytes(block.data(), static_cast<int64_t>(block.size()));
    out.Flush();
    EXPECT_LT(out.error(), 0);
    const int32_t first = out.error();
    data->capacity = INT64_MAX;
    out.PutBe32(5);
    out.Flush();
    EXPECT_EQ(out.error(), first);  // the first failure stays
    // The two block writes of the 30000 bytes and the 4-byte write after the failure.
    EXPECT_EQ(data->writes.size(), 3u);
}

}  // namespace
