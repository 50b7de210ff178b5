// The boxes of a movie's tags, each alone byte for byte; the PSP's title
// box read back by a reader of its own and laid beside the one the ffmpeg
// tool's PSP muxer writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mp4/tag_boxes.h"
#include "tests/mp4/box_dump.h"
#include "tests/mp4/memory_file.h"
#include "tests/mp4/test_bytes.h"
#include "tests/support/test_support.h"

using mp4::MovieKind;
using mp4::MovieTags;
using mp4::Mp4OutputStream;
using mp4_test::Be;
using mp4_test::Hex;
using mp4_test::ReadBe;

namespace {

// Each Written() call empties the file, so one fixture can check several boxes one at a time.
struct TagBoxes : ::testing::Test {
    std::shared_ptr<mp4_test::MemoryFileData> data = std::make_shared<mp4_test::MemoryFileData>();
    Mp4OutputStream out{std::make_unique<mp4_test::MemoryFile>(data)};

    std::string Written() {
        out.Flush();
        const std::string bytes = data->Bytes();
        // Dropping the pages and the size and seeking to 0 lets the next box start at offset 0 of
        // an empty file. The stream buffer was just flushed, so nothing stale follows.
        data->pages.clear();
        data->size = 0;
        out.Seek(0);
        return bytes;
    }

    // An item and its "data" box.
    static std::string Item(const std::string& type, uint32_t dataType, const std::string& value) {
        // 8-byte item header + "data" box (8 header bytes, 4-byte type, 4 zero bytes, value).
        // "S02E05" gives 30 and 22.
        return Be().u32(24 + value.size()).tag(type).u32(16 + value.size()).tag("data").u32(dataType).u32(0).tag(value);
    }
};

TEST_F(TagBoxes, EachItemAlone) {
    struct Case {
        const char* what;
        std::function<void(Mp4OutputStream&)> write;
        std::string bytes;
    };
    const std::string jpeg = "\xFF\xD8\xFF\xE0 a picture \xFF\xD9";
    // Texts are stored with type 1, numbers with 21 and the cover with 13. Season and episode take
    // 4 bytes, the kind one byte (10 for a TV show, 9 for a movie). hdlr's 33 bytes = 8 + 4 + 4 +
    // "mdir" + "appl" + 4 + 4 + 1.
    const Case cases[] = {
        {"title", [](auto& o) { mp4::NamBox(o, "Caf\xC3\xA9"); }, Item("\xA9nam", 1, "Caf\xC3\xA9")},
        {"program", [](auto& o) { mp4::TooBox(o, "pelicast 1.0"); }, Item("\xA9too", 1, "pelicast 1.0")},
        {"show", [](auto& o) { mp4::TvshBox(o, "Northern Lights"); }, Item("tvsh", 1, "Northern Lights")},
        {"season", [](auto& o) { mp4::TvsnBox(o, 2); }, Item("tvsn", 21, Be().u32(2))},
        {"episode", [](auto& o) { mp4::TvesBox(o, 305); }, Item("tves", 21, Be().u32(305))},
        {"episode id", [](auto& o) { mp4::TvenBox(o, "S02E05"); }, Item("tven", 1, "S02E05")},
        {"TV show", [](auto& o) { mp4::StikBox(o, MovieKind::TvShow); }, Item("stik", 21, Be().u8(10))},
        {"movie", [](auto& o) { mp4::StikBox(o, MovieKind::Movie); }, Item("stik", 21, Be().u8(9))},
        {"sort title", [](auto& o) { mp4::SonmBox(o, "Storm"); }, Item("sonm", 1, "Storm")},
        {"sort show", [](auto& o) { mp4::SosnBox(o, "Office"); }, Item("sosn", 1, "Office")},
        {"cover", [&](auto& o) { mp4::CovrBox(o, {reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()}); },
         Item("covr", 13, jpeg)},
        {"handler", [](auto& o) { mp4::MetaHdlrBox(o); },
         Be().u32(33).tag("hdlr").u32(0).u32(0).tag("mdirappl").u32(0).u32(0).u8(0)},
    };
    // Written() resets the file, so each case's bytes are compared alone.
    for (const Case& c : cases) {
        c.write(out);
        EXPECT_EQ(Hex(Written()), Hex(c.bytes)) << c.what;
    }
}

TEST_F(TagBoxes, TheListOfAnEpisodeAndOfAFilm) {
    MovieTags episode;
    episode.title = "The Storm";
    episode.program = "pelicast 1.0";
    episode.kind = MovieKind::TvShow;
    episode.show = "The Lights";
    episode.season = 2;
    episode.episode = 5;
    episode.episodeId = "S02E05";
    episode.sortTitle = "Storm";
    episode.sortShow = "Lights";
    episode.cover = {0xFF, 0xD8, 0xFF, 0xD9};
    // Items appear in this order: title, program, show, season, episode, episode id, kind, sort
    // title, sort show, cover.
    const std::string items = Item("\xA9nam", 1, "The Storm") + Item("\xA9too", 1, "pelicast 1.0") +
                              Item("tvsh", 1, "The Lights") + Item("tvsn", 21, Be().u32(2)) +
                              Item("tves", 21, Be().u32(5)) + Item("tven", 1, "S02E05") +
                              Item("stik", 21, Be().u8(10)) + Item("sonm", 1, "Storm") + Item("sosn", 1, "Lights") +
                              Item("covr", 13, "\xFF\xD8\xFF\xD9");
    const std::string hdlr = Be().u32(33).tag("hdlr").u32(0).u32(0).tag("mdirappl").u32(0).u32(0).u8(0);
    const std::string ilst = Be().u32(8 + items.size()).tag("ilst").tag(items);
    // 12 = 8-byte header plus 4 bytes of version/flags before hdlr.
    const std::string meta = Be().u32(12 + hdlr.size() + ilst.size()).tag("meta").u32(0).tag(hdlr).tag(ilst);
    mp4::UdtaBox(out, episode);
    EXPECT_EQ(Hex(Written()), Hex(Be().u32(8 + meta.size()).tag("udta").tag(meta)));

    // A film: no show, season, episode or show's sort name; empty texts
    // and no cover left out.
    MovieTags film;
    film.title = "Heat";
    film.show = "ignored";
    film.sortShow = "ignored";
    // With no kind set, the stik item says movie (9). The show fields are dropped, and the empty
    // program gives no item.
    mp4::IlstBox(out, film);
    const std::string filmItems = Item("\xA9nam", 1, "Heat") + Item("stik", 21, Be().u8(9));
    EXPECT_EQ(Hex(Written()), Hex(Be().u32(8 + filmItems.size()).tag("ilst").tag(filmItems)));
}

TEST(PspText, CutAtACharacterBoundaryBadBytesReplaced) {
    const std::string emoji = "\xF0\x9F\x8E\xAC";  // U+1F3AC: two UTF-16 units
    struct Case {
        std::string utf8;
        size_t most;
        std::u16string units;
    } cases[] = {
        {"Hello W\xC3\xB6rld", 64, u"Hello W\u00F6rld"},
        {std::string(100, 'a'), 64, std::u16string(64, u'a')},
        {std::string(63, 'a') + emoji + "b", 64, std::u16string(63, u'a') + u"\U0001F3AC"},
        {std::string(63, 'a') + emoji, 63, std::u16string(63, u'a')},
        {"bad\xFF", 64, u"bad\uFFFD"},
        {"", 64, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(mp4::Utf16Of(c.utf8, c.most), c.units) << c.utf8;
    // Three letters, each minus 0x60 in 5 bits. "und" gives 21 << 10 | 14 << 5 | 4 = 0x55C4, and
    // "eng" gives 5 << 10 | 14 << 5 | 7 = 0x15C7.
    EXPECT_EQ(mp4::PackedLanguage("und"), 0x55C4);
    EXPECT_EQ(mp4::PackedLanguage("eng"), 0x15C7);
}

// ---- A reader of the PSP's title box, written from its description -------

struct MtdtItem {
    uint32_t type = 0;
    uint32_t language = 0;
    uint32_t encoding = 0;
    std::u16string text;
    // The whole entry, size field included, for byte-for-byte comparison.
    std::string bytes;  // the whole entry
};

struct UsmtRead {
    std::string error;  // empty when the box is well formed
    std::vector<MtdtItem> items;
};

// Reads size, "uuid", "USMT" and 12 more identifier bytes, then an MTDT box that fills the rest,
// its 16-bit entry count at 32 and entries from 34. Each entry holds a 16-bit size, 32-bit type,
// 16-bit language and 16-bit encoding, then its payload. Any mismatch returns at once with `error`
// set and the items read so far.
UsmtRead ReadUsmt(const std::string& box) {
    UsmtRead read;
    auto fail = [&](std::string why) {
        read.error = std::move(why);
        return read;
    };
    if (box.size() < 34) return fail("too short");
    if (ReadBe(box, 0, 4) != box.size()) return fail("its size is not its length");
    if (box.substr(4, 8) != "uuidUSMT") return fail("not a USMT box");
    if (ReadBe(box, 12, 4) != 0x21D24FCE || ReadBe(box, 16, 4) != 0xBB88695C || ReadBe(box, 20, 4) != 0xFAC9C740)
        return fail("not the identifier of the PSP's boxes");
    if (ReadBe(box, 24, 4) != box.size() - 24 || box.substr(28, 4) != "MTDT") return fail("no MTDT filling it");
    const uint64_t count = ReadBe(box, 32, 2);
    size_t at = 34;
    while (at < box.size()) {
        if (box.size() - at < 10) return fail("an entry cut short");
        const size_t size = ReadBe(box, at, 2);
        // An entry has at least its 10 header bytes, an even size so it holds whole UTF-16 units,
        // and must lie inside the box.
        if (size < 10 || size % 2 != 0 || size > box.size() - at) return fail("an entry of a wrong size");
        MtdtItem item;
        item.type = static_cast<uint32_t>(ReadBe(box, at + 2, 4));
        item.language = static_cast<uint32_t>(ReadBe(box, at + 6, 2));
        item.encoding = static_cast<uint32_t>(ReadBe(box, at + 8, 2));
        // A text (encoding 1) is UTF-16 ending in a zero; other entries
        // hold bytes of their own.
        if (item.encoding == 1) {
            // Units are big-endian and stop before the last two bytes, which must be the zero. The
            // text "Hi" makes a 16-byte entry: 10 + 4 + 2.
            for (size_t u = at + 10; u + 2 < at + size; u += 2) item.text += static_cast<char16_t>(ReadBe(box, u, 2));
            if (ReadBe(box, at + size - 2, 2) != 0) return fail("a text without its terminating zero");
        }
        item.bytes = box.substr(at, size);
        read.items.push_back(item);
        at += size;
    }
    // Checked last, so a wrong count is reported only when every entry was well formed.
    if (read.items.size() != count) return fail("the count is not the number of entries");
    return read;
}

// The first entry of this type, or nullptr.
const MtdtItem* ItemOf(const UsmtRead& read, uint32_t type) {
    for (const MtdtItem& item : read.items)
        if (item.type == type) return &item;
    return nullptr;
}

TEST_F(TagBoxes, ThePspReadsTheTitleBack) {
    MovieTags tags;
    tags.title = "Northern Lights \xE2\x80\x93 S02E05 \xE2\x80\x93 The Storm";
    tags.program = "gannetcast 1.0";
    tags.date = "2024/03/09 18:30:05";
    mp4::UsmtTitleBox(out, tags);
    const UsmtRead read = ReadUsmt(Written());
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.items.size(), 3u);
    // Type 1 holds the title; 3 and 4, read below, hold the date and the program.
    const MtdtItem* title = ItemOf(read, 1);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, u"Northern Lights \u2013 S02E05 \u2013 The Storm");
    EXPECT_EQ(title->encoding, 1u);
    EXPECT_EQ(ItemOf(read, 3)->text, u"2024/03/09 18:30:05");
    EXPECT_EQ(ItemOf(read, 4)->text, u"gannetcast 1.0");

    // A title longer than the PSP shows: 64 characters, the last one whole.
    tags.title = std::string(63, 'x') + "\xF0\x9F\x8E\xAC and more";
    mp4::UsmtTitleBox(out, tags);
    const UsmtRead cut = ReadUsmt(Written());
    ASSERT_EQ(cut.error, "");
    EXPECT_EQ(ItemOf(cut, 1)->text, std::u16string(63, u'x') + u"\U0001F3AC");

    // Nothing to say: an empty box.
    mp4::UsmtTitleBox(out, {});
    const UsmtRead empty = ReadUsmt(Written());
    EXPECT_EQ(empty.error, "");
    EXPECT_TRUE(empty.items.empty());
}

TEST_F(TagBoxes, TheTitleBoxIsLaidOutAsTheFfmpegToolsPspMuxerLaysItOut) {
    testing_support::TempDir dir;
    const std::string title = "Hello W\xC3\xB6rld";
    const std::filesystem::path psp = dir / "psp.mp4";
    // "-f psp" makes the ffmpeg tool write its own USMT box, which carries the title.
    ASSERT_TRUE(testing_support::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.2", "-f",
                                            "lavfi", "-i", "sine=duration=0.2", "-c:v", "mpeg4", "-c:a", "aac",
                                            "-metadata", "title=" + title, "-f", "psp"},
                                           psp));
    const std::string file = testing_support::ReadFile(psp);
    const std::vector<mp4_test::Box> boxes = mp4_test::ListBoxes(file);
    const mp4_test::Box* theirs = mp4_test::FindBox(boxes, "moov/uuid:USMT");
    ASSERT_NE(theirs, nullptr) << mp4_test::FormatBoxes(boxes);
    // Theirs follows the movie's last track, as ours does.
    EXPECT_EQ(theirs->offset + theirs->size, mp4_test::FindBox(boxes, "moov")->offset + mp4_test::FindBox(boxes, "moov")->size);
    const UsmtRead ffmpeg = ReadUsmt(file.substr(theirs->offset, theirs->size));
    ASSERT_EQ(ffmpeg.error, "");

    MovieTags tags;
    tags.title = title;
    tags.program = "gannetcast 1.0";
    tags.date = "2006/04/01 11:11:11";
    mp4::UsmtTitleBox(out, tags);
    const UsmtRead ours = ReadUsmt(Written());
    ASSERT_EQ(ours.error, "");
    // The same title entry, byte for byte; the date and the program in the
    // same form.
    ASSERT_NE(ItemOf(ffmpeg, 1), nullptr);
    // The title entries match in every byte, including size, type, language and encoding.
    EXPECT_EQ(Hex(ItemOf(ours, 1)->bytes), Hex(ItemOf(ffmpeg, 1)->bytes));
    // Only the form of the date and program entries is compared; the program texts differ.
    for (uint32_t type : {3u, 4u}) {
        SCOPED_TRACE(type);
        ASSERT_NE(ItemOf(ffmpeg, type), nullptr);
        EXPECT_EQ(ItemOf(ours, type)->language, ItemOf(ffmpeg, type)->language);
        EXPECT_EQ(ItemOf(ours, type)->encoding, ItemOf(ffmpeg, type)->encoding);
    }
    // Expects ffmpeg's date entry to hold the same text as the date given above.
    EXPECT_EQ(ItemOf(ours, 3)->text, ItemOf(ffmpeg, 3)->text);
}

}  // namespace
