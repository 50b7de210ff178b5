/*
 * Checks the sample description boxes byte for byte: esds descriptors with their seven-bit size
 * groups, avcC built from an encoder's start-code header, and the visual and audio sample entries.
 * The BoxFixture builds one audio or video Mp4Track, hands it with an output stream to a box
 * function, and flushes to read back the bytes. ListBoxes then checks the nesting of the entries'
 * child boxes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mp4/sample_descriptions.h"
#include "tests/mp4/box_dump.h"
#include "tests/mp4/memory_file.h"
#include "tests/mp4/test_bytes.h"

using mp4::Mp4OutputStream;
using mp4::Mp4Track;
using mp4::Mp4VideoCodec;
using mp4::TrackKind;
using mp4_test::Be;
using mp4_test::Hex;
using mp4_test::ReadBe;

namespace {

// Writes boxes of one track into memory and hands back the bytes.
struct BoxFixture : ::testing::Test {
    std::shared_ptr<mp4_test::MemoryFileData> data = std::make_shared<mp4_test::MemoryFileData>();
    Mp4OutputStream out{std::make_unique<mp4_test::MemoryFile>(data)};

    // Flushes first so buffered bytes reach the file before reading.
    std::string Written() {
        out.Flush();
        return data->Bytes();
    }

    static Mp4Track Audio(std::vector<uint8_t> config) {
        Mp4Track track;
        track.kind = TrackKind::Audio;
        track.bitrate = 128;
        track.channels = 2;
        track.sampleRate = 48000;
        track.trackId = 2;
        // Five bytes copy the four letters and the terminating zero.
        std::memcpy(track.sampleEntryCode, "mp4a", 5);
        track.decoderConfig = std::move(config);
        return track;
    }

    static Mp4Track Video(Mp4VideoCodec codec, std::vector<uint8_t> config) {
        Mp4Track track;
        track.kind = TrackKind::Video;
        track.videoCodec = codec;
        track.bitrate = 768;
        track.width = 320;
        track.height = 240;
        track.trackId = 1;
        std::memcpy(track.sampleEntryCode, codec == Mp4VideoCodec::H264 ? "avc1" : "mp4v", 5);
        track.decoderConfig = std::move(config);
        return track;
    }
};

TEST_F(BoxFixture, EsdsOfATwoByteAudioConfiguration) {
    mp4::EsdsBox(out, Audio({0x11, 0x90}));
    // 39 = 12 (box header and version/flags) + 2 + 25. The ES descriptor body is 3 (ES_ID 2, the
    // track id, and a flag byte) + 2 + 17 + 3. The decoder configuration body is 13 fixed bytes
    // plus the 4-byte descriptor holding 11 90. The bitrate 128 is stored as 128000.
    EXPECT_EQ(Hex(Written()), Hex(Be().u32(39).tag("esds").u32(0)
                                      .u8(0x03).u8(25).u16(2).u8(0)
                                      .u8(0x04).u8(17).u8(0x40).u8(0x15).u24(0).u32(128000).u32(128000)
                                      .u8(0x05).u8(2).raw({0x11, 0x90})
                                      .u8(0x06).u8(1).u8(0x02)));
}

TEST_F(BoxFixture, EsdsWithoutConfigurationHasNoDecoderSpecificDescriptor) {
    mp4::EsdsBox(out, Video(Mp4VideoCodec::Mpeg4Part2, {}));
    // Without configuration the 4-byte 05 descriptor is gone: 17 becomes 13, 25 becomes 21 and 39
    // becomes 35. ES_ID is 1, the video track's id.
    EXPECT_EQ(Hex(Written()), Hex(Be().u32(35).tag("esds").u32(0)
                                      .u8(0x03).u8(21).u16(1).u8(0)
                                      .u8(0x04).u8(13).u8(0x20).u8(0x11).u24(0).u32(768000).u32(768000)
                                      .u8(0x06).u8(1).u8(0x02)));
}

TEST_F(BoxFixture, EsdsSizesTakeSeveralGroupsWhenLarge) {
    std::vector<uint8_t> config(200);
    for (size_t i = 0; i < config.size(); ++i) config[i] = static_cast<uint8_t>(i);
    mp4::EsdsBox(out, Video(Mp4VideoCodec::Mpeg4Part2, config));
    const std::string bytes = Written();
    // S = 203: decoder configuration descriptor 216 (0x81 0x58), ES descriptor 3 + 219 + 3 = 225 (0x81 0x61).
    EXPECT_EQ(Hex(bytes.substr(12, 3)), "03 81 61");
    EXPECT_EQ(Hex(bytes.substr(18, 3)), "04 81 58");
    // 200 = 1 * 128 + 72, so 0x81 0x48.
    EXPECT_EQ(Hex(bytes.substr(34, 3)), "05 81 48");
    EXPECT_EQ(bytes.substr(37, 200), std::string(config.begin(), config.end()));
    EXPECT_EQ(Hex(bytes.substr(237)), "06 01 02");
    EXPECT_EQ(ReadBe(bytes, 0, 4), bytes.size());
}

TEST(DescriptorSize, FewestSevenBitGroups) {
    // Each group carries 7 bits: 127 fits in one, 128 needs two, and 32 bits need five.
    struct Case { uint32_t size; int groups; } cases[] = {
        {0, 1}, {127, 1}, {128, 2}, {16383, 2}, {16384, 3}, {(1u << 21) - 1, 3}, {1u << 21, 4}, {0xFFFFFFFF, 5},
    };
    for (auto c : cases) EXPECT_EQ(mp4::DescriptorSizeBytes(c.size), c.groups) << c.size;
}

TEST_F(BoxFixture, AvcCFromTheEncoderHeader) {
    const std::string sps = Be().raw({0x67, 0x42, 0xC0, 0x0D, 0x96, 0x54, 0x0A, 0x0F, 0x88});
    // Start-code header with 4-byte 00 00 00 01 codes: one SPS of 9 bytes, then a PPS of 4.
    const std::string header = Be().u32(1).tag(sps).u32(1).raw({0x68, 0xCE, 0x38, 0x80});
    mp4::AvcCBox(out, Video(Mp4VideoCodec::H264, {header.begin(), header.end()}));
    // 8-byte header + 6 fixed bytes + 2-byte length + 9-byte SPS + 7 bytes (PPS count, length and
    // PPS). The profile, compatibility and level bytes 42 C0 0D are the three bytes after the
    // SPS's first byte. E1 means one SPS.
    EXPECT_EQ(Hex(Written()), Hex(Be().u32(8 + 6 + 2 + 9 + 7).tag("avcC").raw({0x01, 0x42, 0xC0, 0x0D, 0xFF, 0xE1})
                                      .u16(9).tag(sps).raw({0x01, 0x00, 0x04, 0x68, 0xCE, 0x38, 0x80})));
}

TEST_F(BoxFixture, AvcCIsEmptyWithoutConfiguration) {
    mp4::AvcCBox(out, Video(Mp4VideoCodec::H264, {}));
    // No configuration gives a bare 8-byte box.
    EXPECT_EQ(Hex(Written()), Hex(Be().u32(8).tag("avcC")));
}

TEST_F(BoxFixture, VisualEntryOfAnMpeg4Track) {
    Mp4Track track = Video(Mp4VideoCodec::Mpeg4Part2, {0x00, 0x00, 0x01, 0x20});
    mp4::StsdBox(out, track);
    const std::string bytes = Written();
    // The entry starts after the stsd header: 8 header bytes, 4 of version/flags and a 4-byte
    // entry count.
    const std::string entry = bytes.substr(16);
    // Starts after the entry's size. 0x0140 x 0x00F0 is the track's 320 x 240. 0x1F = 31 is the
    // length byte of the name that follows.
    const std::string expectedHead = Be().tag("mp4v").u32(0).u16(0).u16(1).u16(0).u16(0).tag("QZR ").u32(512).u32(512)
                                         .u16(0x0140).u16(0x00F0).u32(0x00480000).u32(0x00480000).u32(0).u16(1)
                                         .u8(0x1F).tag("Brintavess iPod Video Converter").u16(0x0018).u16(0xFFFF);
    EXPECT_EQ(Hex(entry.substr(4, expectedHead.size())), Hex(expectedHead));
    // 18 = 8-byte header + "nclc" + three 16-bit values.
    const std::string tail = Be().u32(18).tag("colr").tag("nclc").u16(6).u16(1).u16(6).u32(0);
    EXPECT_EQ(Hex(entry.substr(entry.size() - tail.size())), Hex(tail));
    EXPECT_EQ(ReadBe(entry, 0, 4), entry.size());
    EXPECT_EQ(Hex(bytes.substr(0, 16)), Hex(Be().u32(bytes.size()).tag("stsd").u32(0).u32(1)));

    auto boxes = mp4_test::ListBoxes(bytes);
    EXPECT_EQ(mp4_test::Paths(boxes), (std::vector<std::string>{"stsd", "stsd/mp4v", "stsd/mp4v/esds",
                                                                 "stsd/mp4v/colr"}));
}

// The iPod layout's H.264 entry carries the 28-byte "uuid" box right after
// "avcC"; the PSP layout's does not.
TEST(VisualEntry, IpodH264EntryHasItsUuidBoxAfterAvcC) {
    // A 5-byte SPS is enough here; only the order of the boxes and the uuid box's bytes are
    // checked.
    const std::string header = Be().u32(1).raw({0x67, 0x42, 0xC0, 0x0D, 0x96}).u32(1).raw({0x68, 0xCE, 0x38, 0x80});
    const std::string uuid = Be().u32(28).tag("uuid").raw({0x6b, 0x68, 0x40, 0xf2, 0x5f, 0x24, 0x4f, 0xc5, 0xba,
                                                           0x39, 0xa5, 0x1b, 0xcf, 0x03, 0x23, 0xf3}).u32(0);
    for (mp4::Mp4Layout layout : {mp4::Mp4Layout::Ipod, mp4::Mp4Layout::Psp}) {
        const bool ipod = layout == mp4::Mp4Layout::Ipod;
        SCOPED_TRACE(ipod ? "iPod" : "PSP");
        auto data = std::make_shared<mp4_test::MemoryFileData>();
        Mp4OutputStream out{std::make_unique<mp4_test::MemoryFile>(data)};
        Mp4Track track = BoxFixture::Video(Mp4VideoCodec::H264, {header.begin(), header.end()});
        track.layout = layout;
        mp4::StsdBox(out, track);
        out.Flush();
        const std::string bytes = data->Bytes();
        auto boxes = mp4_test::ListBoxes(bytes);
        std::vector<std::string> paths = {"stsd", "stsd/avc1", "stsd/avc1/avcC", "stsd/avc1/colr"};
        // Index 3 places the uuid box between avcC and colr.
        if (ipod) paths.insert(paths.begin() + 3, "stsd/avc1/uuid:6b6840f2");
        EXPECT_EQ(mp4_test::Paths(boxes), paths);
        if (ipod) {
            const mp4_test::Box* box = mp4_test::FindBox(boxes, "stsd/avc1/uuid:6b6840f2");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(Hex(bytes.substr(box->offset, box->size)), Hex(uuid));
        }
    }
}

TEST_F(BoxFixture, AudioEntry) {
    mp4::StsdBox(out, Audio({0x11, 0x90}));
    const std::string bytes = Written();
    // 36 bytes: 2 channels, 16-bit samples, and the rate 48000 as the upper half of a 16.16 value.
    // The entry size also counts the 39-byte esds from the first test.
    EXPECT_EQ(Hex(bytes.substr(16, 36)), Hex(Be().u32(36 + 39).tag("mp4a").u32(0).u16(0).u16(1).u16(0).u16(0).u32(0)
                                                 .u16(2).u16(16).u16(0xFFFE).u16(0).u16(48000).u16(0)));
    EXPECT_EQ(bytes.size(), 16u + 36 + 39);
    auto boxes = mp4_test::ListBoxes(bytes);
    EXPECT_EQ(mp4_test::Paths(boxes), (std::vector<std::string>{"stsd", "stsd/mp4a", "stsd/mp4a/esds"}));
}

}  // namespace
