// The two device layouts, checked on the worked example: 300 H.264 frames
// at 30000/1001 and 469 AAC frames at 48 kHz.
#include <gtest/gtest.h>

#include <optional>

#include "mp4/movie_boxes.h"
#include "tests/mp4/writer_fixture.h"

using mp4::Mp4Layout;
using mp4::Mp4VideoCodec;
using mp4_test::Be;
using mp4_test::Hex;
using mp4_test::ReadBe;

namespace {

constexpr uint32_t kEpoch = 2082844800;

// Track indexes returned by the Add calls. They stay -1 until WriteExample runs.
struct LayoutTest : mp4_test::WriterFixture {
    int32_t video = -1;
    int32_t audio = -1;

    // The sound's real length in the example: 479000 samples after an
    // encoder delay of 1024, in 469 frames of 1024 (480256 samples).
    static constexpr int64_t kSoundDelay = 1024;
    // The media has 480256 samples, and 480256 - 1024 = 479232 follow the delay, so this length
    // fits without being clipped.
    static constexpr int64_t kSoundLength = 479000;

    // An episode with every item the iPod layout writes.
    static mp4::MovieTags ExampleTags() {
        mp4::MovieTags tags;
        tags.title = "The Storm";
        tags.program = "pelicast 1.0";
        tags.kind = mp4::MovieKind::TvShow;
        tags.show = "The Lights";
        tags.season = 2;
        tags.episode = 5;
        tags.episodeId = "S02E05";
        tags.sortTitle = "Storm";
        tags.sortShow = "Lights";
        tags.cover = {0xFF, 0xD8, 0xFF, 0xD9};
        tags.date = "2024/03/09 18:30:05";
        return tags;
    }

    // Expected box paths under moov in listing order. PSP has one uuid box. iPod has udta/meta
    // with hdlr and ilst, and each item is followed by its data child.
    static std::vector<std::string> TagPaths(bool psp) {
        if (psp) return {"moov/uuid:USMT"};
        std::vector<std::string> p = {"moov/udta", "moov/udta/meta", "moov/udta/meta/hdlr", "moov/udta/meta/ilst"};
        for (const char* item : {"\xA9nam", "\xA9too", "tvsh", "tvsn", "tves", "tven", "stik", "sonm", "sosn", "covr"}) {
            p.push_back(std::string("moov/udta/meta/ilst/") + item);
            p.push_back(std::string("moov/udta/meta/ilst/") + item + "/data");
        }
        return p;
    }

    // Video every 30th frame a key frame, sizes varying; audio sizes varying.
    void WriteExample(Mp4Layout layout, Mp4VideoCodec codec = Mp4VideoCodec::H264,
                      std::optional<mp4::MovieTags> tags = std::nullopt) {
        Open(layout);
        // Each video frame lasts 1001 units at timescale 30000. The audio track runs at 48000 with
        // 1024 samples per frame.
        video = writer.AddVideoTrack(codec, 768, 320, 240, 1001, 30000).value;
        audio = writer.AddAudioTrack(128, 48000, 2, 1024).value;
        // Tracks are numbered in the order they are added, and the trak boxes appear in that same
        // order. Payload checks rely on this.
        ASSERT_EQ(video, 0);
        ASSERT_EQ(audio, 1);
        const uint8_t aac[] = {0x11, 0x90};
        ASSERT_TRUE(writer.SetDecoderConfig(audio, aac, 2).ok());
        ASSERT_TRUE(writer.WriteHeader().ok());
        int32_t v = 0;
        int32_t a = 0;
        while (v < 300 || a < 469) {
            // Roughly the worker's order: whichever stream is behind.
            if (v < 300 && (a >= 469 || int64_t{v} * 1001 * 48000 <= int64_t{a} * 1024 * 30000)) {
                // Frames 0, 30, …, 270 are key frames, which makes 10. Sizes run from 200 to 212.
                ASSERT_TRUE(Video(video, v, 200 + static_cast<size_t>(v % 13), v % 30 == 0).ok());
                // The video decoder configuration is given only after the header and the first
                // frame have been written.
                if (v == 0) {
                    const std::string header = Be().u32(1).raw({0x67, 0x42, 0xC0, 0x0D, 0x96}).u32(1)
                                                   .raw({0x68, 0xCE, 0x38, 0x80});
                    writer.SetDecoderConfig(video, reinterpret_cast<const uint8_t*>(header.data()),
                                            static_cast<int32_t>(header.size()));
                }
                ++v;
            } else {
                ASSERT_TRUE(Audio(audio, a, 300 + static_cast<size_t>(a % 5)).ok());
                ++a;
            }
        }
        // The sound edit is set after all samples and before Finish.
        ASSERT_TRUE(writer.SetEdit(audio, kSoundDelay, kSoundLength).ok());
        if (tags) {
            ASSERT_TRUE(writer.SetTags(*tags).ok());
        }
        ASSERT_TRUE(writer.Finish().ok());
    }

    // An edts box of 36 bytes holding a 28-byte version-0 elst with one entry: the segment
    // duration in movie units, the media time in media units, and the rate word.
    static std::string Elst(uint32_t segment, uint32_t mediaTime) {
        return Be().u32(36).tag("edts").u32(28).tag("elst").u32(0).u32(1).u32(segment).u32(mediaTime).u32(0x00010000);
    }

    // A 108-byte version-0 movie header at timescale 1000, with the track id to use next as its
    // last field.
    static std::string Mvhd(uint32_t duration, uint32_t nextTrackId) {
        Be b;
        b.u32(108).tag("mvhd").u32(0).u32(kEpoch).u32(kEpoch).u32(1000).u32(duration).u32(0x00010000).u16(0x0100)
            .u16(0).u32(0).u32(0);
        for (uint32_t m : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) b.u32(m);
        for (int i = 0; i < 6; ++i) b.u32(0);
        return b.u32(nextTrackId);
    }

    // The volume 0x0100 is set only for sound. Width and height of 320x240 appear only for video,
    // shifted into 16.16 form.
    static std::string Tkhd(uint32_t id, uint32_t duration, bool isVideo) {
        Be b;
        b.u32(92).tag("tkhd").u32(0x0F).u32(kEpoch).u32(kEpoch).u32(id).u32(0).u32(duration).u32(0).u32(0).u32(0)
            .u16(isVideo ? 0 : 0x0100).u16(0);
        for (uint32_t m : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) b.u32(m);
        return b.u32(isVideo ? 320u << 16 : 0).u32(isVideo ? 240u << 16 : 0);
    }

    // A 32-byte version-0 media header: timescale and duration, then two zero 16-bit fields.
    static std::string Mdhd(uint32_t scale, uint32_t duration) {
        return Be().u32(32).tag("mdhd").u32(0).u32(kEpoch).u32(kEpoch).u32(scale).u32(duration).u16(0).u16(0);
    }

    // This exact box is expected under each PSP trak.
    static std::string Usmt() {
        return Be().u32(52).tag("uuid").tag("USMT").u32(0x21D24FCE).u32(0xBB88695C).u32(0xFAC9C740).u32(28).tag("MTDT")
            .u32(0x00010012).u32(0x0000000A).u32(0x55C40000).u32(0x00000001).u32(0);
    }
};

// Expected paths of one trak in listing order. keyTable adds stss, and the tests pass it only for
// video.
std::vector<std::string> TrackPaths(bool psp, bool video, bool keyTable) {
    std::vector<std::string> p = {"moov/trak", "moov/trak/tkhd"};
    // The PSP layout gives every track an edit list, the iPod layout only
    // the sound, to skip the encoder's delay.
    if (psp || !video) p.insert(p.end(), {"moov/trak/edts", "moov/trak/edts/elst"});
    p.insert(p.end(), {"moov/trak/mdia", "moov/trak/mdia/mdhd", "moov/trak/mdia/hdlr", "moov/trak/mdia/minf",
                       video ? "moov/trak/mdia/minf/vmhd" : "moov/trak/mdia/minf/smhd", "moov/trak/mdia/minf/dinf",
                       "moov/trak/mdia/minf/dinf/dref", "moov/trak/mdia/minf/dinf/dref/url ",
                       "moov/trak/mdia/minf/stbl", "moov/trak/mdia/minf/stbl/stsd"});
    // The iPod layout adds a uuid box inside avc1 that PSP leaves out. Both layouts include colr.
    if (video) {
        p.insert(p.end(), {"moov/trak/mdia/minf/stbl/stsd/avc1", "moov/trak/mdia/minf/stbl/stsd/avc1/avcC"});
        if (!psp) p.push_back("moov/trak/mdia/minf/stbl/stsd/avc1/uuid:6b6840f2");
        p.push_back("moov/trak/mdia/minf/stbl/stsd/avc1/colr");
    }
    else
        p.insert(p.end(), {"moov/trak/mdia/minf/stbl/stsd/mp4a", "moov/trak/mdia/minf/stbl/stsd/mp4a/esds"});
    // The example stays below 4 GiB, so the narrow stco table is expected.
    p.push_back("moov/trak/mdia/minf/stbl/stts");
    if (keyTable) p.push_back("moov/trak/mdia/minf/stbl/stss");
    p.insert(p.end(), {"moov/trak/mdia/minf/stbl/stsc", "moov/trak/mdia/minf/stbl/stsz",
                       "moov/trak/mdia/minf/stbl/stco"});
    if (psp) p.push_back("moov/trak/uuid:USMT");
    return p;
}

// In the iPod file the movie box comes after the media data, and the tag boxes come after both
// traks.
TEST_F(LayoutTest, IpodExample) {
    WriteExample(Mp4Layout::Ipod, Mp4VideoCodec::H264, ExampleTags());
    std::vector<std::string> expected = {"ftyp", "wide", "mdat", "moov", "moov/mvhd"};
    for (bool isVideo : {true, false}) {
        auto t = TrackPaths(false, isVideo, isVideo);
        expected.insert(expected.end(), t.begin(), t.end());
    }
    for (const std::string& path : TagPaths(false)) expected.push_back(path);
    EXPECT_EQ(mp4_test::Paths(Boxes()), expected) << mp4_test::FormatBoxes(Boxes());

    EXPECT_EQ(Hex(BoxBytes("ftyp")), Hex(Be().u32(32).tag("ftyp").tag("M4V ").u32(1).tag("M4V M4A mp42isom")));
    EXPECT_EQ(Hex(BoxBytes("wide")), Hex(Be().u32(8).tag("wide")));
    // The movie lasts 300*1001/30000 s = 10010 ms. The next track id is 3 because two tracks were
    // added.
    EXPECT_EQ(Hex(BoxBytes("moov/mvhd")), Hex(Mvhd(10010, 3)));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/tkhd", 0)), Hex(Tkhd(1, 10010, true)));
    // The sound is presented from its delay for its real length: 479000 /
    // 48 = 9979.2, rounded up; its media keeps every frame.
    EXPECT_EQ(Hex(BoxBytes("moov/trak/tkhd", 1)), Hex(Tkhd(2, 9980, false)));
    // The sound edit covers 9980 ms, starting at media time 1024.
    EXPECT_EQ(Hex(BoxBytes("moov/trak/edts", 0)), Hex(Elst(9980, 1024)));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/minf/stbl/stsd/avc1/uuid:6b6840f2")),
              Hex(Be().u32(28).tag("uuid").raw({0x6b, 0x68, 0x40, 0xf2, 0x5f, 0x24, 0x4f, 0xc5, 0xba, 0x39, 0xa5,
                                                0x1b, 0xcf, 0x03, 0x23, 0xf3}).u32(0)));
    // The video media holds 300*1001 = 300300 units. The sound holds 469*1024 = 480256, so every
    // frame is kept even though the edit shows less.
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/mdhd", 0)), Hex(Mdhd(30000, 300300)));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/mdhd", 1)), Hex(Mdhd(48000, 480256)));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/minf/stbl/stts", 0)), Hex(Be().u32(24).tag("stts").u32(0).u32(1).u32(300).u32(1001)));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/minf/stbl/stts", 1)), Hex(Be().u32(24).tag("stts").u32(0).u32(1).u32(469).u32(1024)));
    // 45 bytes is 8 for the header, 4 for version and flags, 4 zero, 4 for the type, 12 reserved,
    // 1 length byte and 12 for the name.
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/hdlr", 0)),
              Hex(Be().u32(45).tag("hdlr").u32(0).u32(0).tag("vide").u32(0).u32(0).u32(0).u8(12).tag("VideoHandler")));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/hdlr", 1)),
              Hex(Be().u32(45).tag("hdlr").u32(0).u32(0).tag("soun").u32(0).u32(0).u32(0).u8(12).tag("SoundHandler")));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/minf/vmhd")), Hex(Be().u32(20).tag("vmhd").u32(1).u32(0).u32(0)));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/minf/smhd")), Hex(Be().u32(16).tag("smhd").u32(0).u32(0)));
    // 36 bytes is an 8-byte dinf header around a 28-byte dref, which holds one 12-byte url entry
    // with flags 1.
    EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/minf/dinf", 0)),
              Hex(Be().u32(36).tag("dinf").u32(28).tag("dref").u32(0).u32(1).u32(12).tag("url ").u32(1)));

    // The media data header holds the size of header and samples; the
    // movie box follows right after.
    auto boxes = Boxes();
    const mp4_test::Box* mdat = mp4_test::FindBox(boxes, "mdat");
    ASSERT_NE(mdat, nullptr);
    // mdat follows the 32-byte ftyp and the 8-byte wide box.
    EXPECT_EQ(mdat->offset, 40u);
    // moov starts exactly where mdat ends, so the mdat size counts every sample byte.
    EXPECT_EQ(mp4_test::FindBox(boxes, "moov")->offset, mdat->offset + mdat->size);
}

TEST_F(LayoutTest, EveryChunkOffsetPointsAtItsSampleAndSizesMatch) {
    WriteExample(Mp4Layout::Ipod);
    for (int trak = 0; trak < 2; ++trak) {
        std::vector<uint64_t> offsets = ChunkOffsets(trak);
        // The stsz prefix is 20 bytes because it has a sample-size field before the count.
        std::vector<uint64_t> sizes = TableEntries("moov/trak/mdia/minf/stbl/stsz", trak, 20, 4);
        ASSERT_EQ(offsets.size(), trak == 0 ? 300u : 469u);
        ASSERT_EQ(sizes.size(), offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i) {
            // The payload is rebuilt from the trak index, which matches the track index: video 0,
            // audio 1.
            std::vector<uint8_t> want = Payload(trak, static_cast<int32_t>(i), sizes[i]);
            ASSERT_EQ(data->Read(offsets[i], sizes[i]), std::string(want.begin(), want.end())) << trak << " " << i;
            EXPECT_EQ(sizes[i], trak == 0 ? 200 + i % 13 : 300 + i % 5);
        }
    }
}

TEST_F(LayoutTest, KeyAndChunkTables) {
    WriteExample(Mp4Layout::Ipod);
    std::vector<uint64_t> keys;
    // Key samples are numbered from 1: 1, 31, …, 271, which is 10 entries, so stss is 16 + 40 = 56
    // bytes.
    for (uint64_t n = 1; n <= 300; n += 30) keys.push_back(n);
    const std::string stss = BoxBytes("moov/trak/mdia/minf/stbl/stss");
    EXPECT_EQ(ReadBe(stss, 0, 4), 16u + 4 * keys.size());
    EXPECT_EQ(ReadBe(stss, 12, 4), keys.size());
    EXPECT_EQ(TableEntries("moov/trak/mdia/minf/stbl/stss", 0, 16, 4), keys);
    // One stsc entry with first chunk 1, 1 sample per chunk and description 1. Every sample is its
    // own chunk in both traks, which is why there is one offset per sample.
    for (int trak = 0; trak < 2; ++trak)
        EXPECT_EQ(Hex(BoxBytes("moov/trak/mdia/minf/stbl/stsc", trak)),
                  Hex(Be().u32(28).tag("stsc").u32(0).u32(1).u32(1).u32(1).u32(1)));
}

TEST_F(LayoutTest, PspExample) {
    WriteExample(Mp4Layout::Psp, Mp4VideoCodec::H264, ExampleTags());
    // PSP puts a uuid:PROF box between ftyp and wide.
    std::vector<std::string> expected = {"ftyp", "uuid:PROF", "wide", "mdat", "moov", "moov/mvhd"};
    for (bool isVideo : {true, false}) {
        auto t = TrackPaths(true, isVideo, isVideo);
        expected.insert(expected.end(), t.begin(), t.end());
    }
    for (const std::string& path : TagPaths(true)) expected.push_back(path);
    EXPECT_EQ(mp4_test::Paths(Boxes()), expected) << mp4_test::FormatBoxes(Boxes());

    EXPECT_EQ(Hex(BoxBytes("ftyp")), Hex(Be().u32(28).tag("ftyp").tag("MSNV").u32(0x0100002C).tag("MSNVisommp42")));
    // The frame rate 30000/1001 in 16.16 form: 1966080000 / 1001 truncates to 1964115.
    const uint32_t frameRate = static_cast<uint32_t>(uint64_t{30000} * 65536 / 1001);
    // 148 bytes is a 32-byte head, plus FPRF (20), APRF (44) and VPRF (52). The video rate of 672
    // leaves room for the 128 audio within 800.
    EXPECT_EQ(Hex(BoxBytes("uuid:PROF")),
              Hex(Be().u32(148).tag("uuid").tag("PROF").u32(0x21D24FCE).u32(0xBB88695C).u32(0xFAC9C740).u32(0).u32(3)
                      .u32(20).tag("FPRF").u32(0).u32(0).u32(0)
                      .u32(44).tag("APRF").u32(0).u32(2).tag("mp4a").u32(0x20F).u32(0).u32(128).u32(128).u32(48000).u32(2)
                      .u32(52).tag("VPRF").u32(0).u32(1).tag("avc1").u16(0x014D).u16(0x0015).u32(0).u32(672).u32(672)
                      .u32(frameRate).u32(frameRate).u16(320).u16(240).u32(0x00010001)));
    // mdat follows ftyp (28 bytes), PROF (148) and wide (8), so it starts at 184.
    EXPECT_EQ(mp4_test::FindBox(Boxes(), "mdat")->offset, 28u + 148 + 8);
    // In PSP the video also gets an edit: the full 10010 ms from media time 0.
    EXPECT_EQ(Hex(BoxBytes("moov/trak/edts", 0)), Hex(Elst(10010, 0)));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/edts", 1)), Hex(Elst(9980, 1024)));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/tkhd", 1)), Hex(Tkhd(2, 9980, false)));
    // Each PSP trak carries an identical USMT box.
    EXPECT_EQ(Hex(BoxBytes("moov/trak/uuid:USMT", 0)), Hex(Usmt()));
    EXPECT_EQ(Hex(BoxBytes("moov/trak/uuid:USMT", 1)), Hex(Usmt()));
    EXPECT_EQ(Hex(BoxBytes("moov/mvhd")), Hex(Mvhd(10010, 3)));
}

// The tags add their box at the end of the movie box and change nothing
// else: without it (and with the movie box's size as it was) the file is
// the one written without tags, byte for byte.
TEST(Tags, AddOnlyTheirBoxAtTheEndOfTheMovieBox) {
    // A gtest fixture cannot be created on its own because TestBody must be defined, so the empty
    // override allows two independent fixtures in one test.
    struct Example : LayoutTest {
        void TestBody() override {}
    };
    for (Mp4Layout layout : {Mp4Layout::Ipod, Mp4Layout::Psp}) {
        SCOPED_TRACE(layout == Mp4Layout::Psp ? "PSP" : "iPod");
        Example plain, tagged;
        plain.WriteExample(layout);
        tagged.WriteExample(layout, Mp4VideoCodec::H264, LayoutTest::ExampleTags());
        const std::string without = plain.data->Bytes();
        std::string with = tagged.data->Bytes();
        const auto boxes = tagged.Boxes();
        const mp4_test::Box* tags = mp4_test::FindBox(boxes, layout == Mp4Layout::Psp ? "moov/uuid:USMT" : "moov/udta");
        const mp4_test::Box* moov = mp4_test::FindBox(boxes, "moov");
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tags->offset + tags->size, moov->offset + moov->size);
        EXPECT_EQ(mp4_test::CountBoxes(plain.Boxes(), "moov/udta") + mp4_test::CountBoxes(plain.Boxes(), "moov/uuid:USMT"), 0);
        // The tags box lies after the moov header, so erasing it leaves moov's offset unchanged.
        // Patching moov's size word should then give the untagged file exactly.
        with.erase(tags->offset, tags->size);
        const std::string moovSize = Be().u32(moov->size - tags->size);
        with.replace(moov->offset, 4, moovSize);
        EXPECT_TRUE(with == without);
    }
}

// A sound-only movie of 10 frames (10240 samples at 48 kHz): the edit
// skips the delay, its length is held within the media after it, and the
// track and movie durations follow it.
TEST(SoundEdit, PresentsTheRealLengthWithinTheMedia) {
    // The presented duration is min(length, 10240 - delay) * 1000 / 48000 ms, rounded up. With
    // delay 2048 and length 20000, 8192 samples give 170.67, which rounds up to 171.
    struct Case { int64_t delay, length; uint32_t presented; } cases[] = {
        {1024, 8000, 167},   // 166.7 ms, rounded up
        {1024, 9216, 192},   // exactly what follows the delay
        {1024, 20000, 192},  // longer than the media: held to it
        {2048, 20000, 171},  // 8192 samples after the delay
        {1024, 0, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.length);
        auto data = std::make_shared<mp4_test::MemoryFileData>();
        mp4::Mp4Writer w;
        ASSERT_TRUE(w.Open(Mp4Layout::Ipod, std::make_unique<mp4_test::MemoryFile>(data)).ok());
        const int32_t audio = w.AddAudioTrack(128, 48000, 2, 1024).value;
        ASSERT_TRUE(w.WriteHeader().ok());
        const uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int i = 0; i < 10; ++i) {
            mp4::Mp4Packet packet;
            packet.data = frame;
            packet.size = sizeof frame;
            packet.trackIndex = audio;
            packet.key = true;
            ASSERT_TRUE(w.WriteSample(packet).ok());
        }
        ASSERT_TRUE(w.SetEdit(audio, c.delay, c.length).ok());
        ASSERT_TRUE(w.Finish().ok());
        const std::string bytes = data->Bytes();
        auto boxes = mp4_test::ListBoxes(bytes);
        auto at = [&](const char* path) {
            const mp4_test::Box* box = mp4_test::FindBox(boxes, path);
            return box ? bytes.substr(box->offset, box->size) : std::string();
        };
        EXPECT_EQ(Hex(at("moov/trak/edts")), Hex(LayoutTest::Elst(c.presented, static_cast<uint32_t>(c.delay))));
        // The tkhd duration sits at byte 28, after the header, version, times, id and reserved
        // word. The mvhd and mdhd durations sit at 24, after the timescale.
        EXPECT_EQ(ReadBe(at("moov/trak/tkhd"), 28, 4), c.presented);
        EXPECT_EQ(ReadBe(at("moov/mvhd"), 24, 4), c.presented);
        // The media duration keeps all 10240 samples, whatever the edit is.
        EXPECT_EQ(ReadBe(at("moov/trak/mdia/mdhd"), 24, 4), 10240u);
    }
    mp4::Mp4Writer w;
    // On a writer that was never opened, SetEdit returns EINVAL.
    EXPECT_EQ(w.SetEdit(0, 1024, 100).error, EINVAL) << "no track";
}

TEST_F(LayoutTest, PspProfileOfAnMpeg4Track) {
    WriteExample(Mp4Layout::Psp, Mp4VideoCodec::Mpeg4Part2);
    const std::string prof = BoxBytes("uuid:PROF");
    // VPRF starts at byte 96 (32 + 20 + 44). Skipping its 16 bytes of size, type and two words
    // reaches the codec tag.
    EXPECT_EQ(Hex(prof.substr(96 + 16, 8)), Hex(Be().tag("mp4v").u16(0).u16(0x0103)));
    EXPECT_EQ(mp4_test::CountBoxes(Boxes(), "moov/trak/mdia/minf/stbl/stsd/mp4v/esds"), 1);
}

TEST(ProfileVideoRate, CappedSoThatBothStayWithin800) {
    // These cases match min(video, 800 - audio): 768 with 128 gives 672, and 1500 with 160 gives
    // 640.
    struct Case { int32_t video, audio, rate; } cases[] = {{768, 128, 672}, {500, 128, 500}, {672, 128, 672},
                                                           {1500, 160, 640}};
    for (auto c : cases) EXPECT_EQ(mp4::ProfileVideoRate(c.video, c.audio), c.rate) << c.video << "/" << c.audio;
}

TEST_F(LayoutTest, PspHeaderNeedsBothTracks) {
    Open(Mp4Layout::Psp);
    writer.AddAudioTrack(128, 48000, 2, 1024);
    // A PSP header with only an audio track is refused.
    EXPECT_EQ(writer.WriteHeader().error, EINVAL);
    writer.Close();
    // After the refusal and Close, the file holds only the file type box.
    EXPECT_EQ(Hex(data->Bytes()), Hex(Be().u32(28).tag("ftyp").tag("MSNV").u32(0x0100002C).tag("MSNVisommp42")));
}

TEST_F(LayoutTest, HeaderRefusesRatesThatAreNotPositive) {
    // Each case sets exactly one rate or frame value to zero.
    struct Case { int32_t den, num, rate, perFrame; } cases[] = {{1001, 0, 48000, 1024}, {0, 25, 48000, 1024},
                                                                 {1, 25, 0, 1024}, {1, 25, 48000, 0}};
    for (auto c : cases) {
        mp4::Mp4Writer w;
        ASSERT_TRUE(w.Open(Mp4Layout::Ipod, std::make_unique<mp4_test::MemoryFile>(data)).ok());
        w.AddVideoTrack(Mp4VideoCodec::H264, 768, 320, 240, c.den, c.num);
        w.AddAudioTrack(128, c.rate, 2, c.perFrame);
        // After WriteHeader is refused, Finish and frame writes also fail with EINVAL.
        EXPECT_EQ(w.WriteHeader().error, EINVAL) << c.den << " " << c.num << " " << c.rate << " " << c.perFrame;
        EXPECT_EQ(w.Finish().error, EINVAL);
        uint8_t byte = 0;
        EXPECT_EQ(w.WriteVideoFrame(&byte, 1, 0, 1).error, EINVAL);
    }
}

}  // namespace
