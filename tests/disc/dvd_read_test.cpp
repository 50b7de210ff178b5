/*
 * Reads the test discs with disc::ReadDisc and checks what comes from their tables: the name,
 * titles and lengths, chapters, sound and subtitle tracks, palette, aspect and cells. It also
 * checks that a disc folder, its VIDEO_TS folder, its IFO file and its image give the same titles.
 * A title's byte stream from open() must give the same bytes from a folder as from an image, and
 * the same bytes after a seek. Unreadable tables, a lone VOB, an encrypted title and scrambled
 * packets must each be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "disc/disc.h"
#include "disc/dvd_titles.h"
#include "tests/support/dvd_fixtures.h"

namespace {

using testing_support::Dvds;

constexpr double kTicks = 10'000'000.0;
constexpr double kPicture = 0.04;

// Converts ticks of 100 ns to seconds.
double Seconds(int64_t ticks) { return static_cast<double>(ticks) / kTicks; }

// A failed read is recorded as a test failure, but its value is still returned, so the counts
// checked after it fail too.
disc::Disc Read(const std::filesystem::path& path) {
    media::ResultOr<disc::Disc> read = disc::ReadDisc(path.string());
    EXPECT_TRUE(read.ok()) << path << ": " << read.result.reason;
    return read.value;
}

// Reads `count` bytes from `from` in as many reads as the stream needs, and stops early when Read
// gives 0 or less. The vector is cut to what was read, so a short result shows where the stream
// ended.
std::vector<uint8_t> Bytes(media::ByteStream& stream, int64_t from, int64_t count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    EXPECT_TRUE(stream.Seek(from));
    int64_t got = 0;
    while (got < count) {
        const int64_t n = stream.Read(bytes.data() + got, count - got);
        if (n <= 0) break;
        got += n;
    }
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

TEST(DvdRead, TheMovieTitleWithWhatItsTablesSay) {
    const disc::Disc movie = Read(Dvds().movie);
    EXPECT_EQ(movie.name, "Movie Name");
    ASSERT_EQ(movie.titles.size(), 2u);
    const media::DiscTitle& title = movie.titles[0];
    EXPECT_EQ(title.number, 1);
    EXPECT_NEAR(Seconds(title.duration), testing_support::kMovieSeconds, kPicture);
    EXPECT_NEAR(Seconds(movie.titles[1].duration), testing_support::kExtraSeconds, kPicture);

    // Three chapters: the start, one inside the first VOB, the second VOB.
    ASSERT_EQ(title.chapters.size(), 3u);
    EXPECT_EQ(title.chapters[0], 0);
    // The chapter inside the first VOB falls between 1 and 3 s.
    EXPECT_GT(Seconds(title.chapters[1]), 1.0);
    EXPECT_LT(Seconds(title.chapters[1]), 3.0);
    EXPECT_NEAR(Seconds(title.chapters[2]), 4.0, kPicture);

    ASSERT_EQ(title.sound.size(), 2u);
    // Languages are two letters here, as the tables hold them, while the media source gives
    // three-letter ones.
    EXPECT_EQ(title.sound[0].language, "en");
    EXPECT_EQ(title.sound[1].language, "ja");
    // Each sound track keeps its own stream id, one apart.
    EXPECT_EQ(title.sound[0].streamId, 0x80);
    EXPECT_EQ(title.sound[1].streamId, 0x81);
    EXPECT_EQ(title.sound[1].channels, 2);
    ASSERT_EQ(title.subtitles.size(), 1u);
    EXPECT_EQ(title.subtitles[0].language, "en");
    EXPECT_EQ(title.subtitles[0].streamId, 0x20);
    ASSERT_EQ(title.palette.size(), 16u);
    // Entry 0 is 0x000000, and every other entry has its top byte at least 0xf0 and both lower
    // bytes at most 0x10.
    EXPECT_EQ(title.palette[0], 0x000000u);
    for (size_t i = 1; i < 16; ++i) {
        EXPECT_GE(title.palette[i] >> 16, 0xf0u) << i;
        EXPECT_LE((title.palette[i] >> 8) & 0xff, 0x10u) << i;
        EXPECT_LE(title.palette[i] & 0xff, 0x10u) << i;
    }
    EXPECT_EQ(title.aspectWidth, 16);
    EXPECT_EQ(title.aspectHeight, 9);

    // The second VOB's cell starts its clock again, where the title goes on.
    ASSERT_GE(title.cells.size(), 2u);
    const media::TitleCell& last = title.cells.back();
    EXPECT_LT(last.clockStart, title.cells[title.cells.size() - 2].clockStart);
    // titleStart counts 90,000 to the second, not ticks, so 4.0 s is 360,000.
    EXPECT_NEAR(static_cast<double>(last.titleStart) / 90000, 4.0, kPicture);
    // The cells' byte ranges join with no gap or overlap: each endByte is the next cell's
    // firstByte.
    for (size_t i = 1; i < title.cells.size(); ++i) EXPECT_EQ(title.cells[i].firstByte, title.cells[i - 1].endByte);
}

TEST(DvdRead, EveryPlaceOfTheDiscAndItsImageGiveTheSameTitles) {
    const disc::Disc movie = Read(Dvds().movie);
    // The disc folder, its VIDEO_TS folder, the VIDEO_TS.IFO file, the image and the damaged copy
    // must all give the same titles.
    for (const std::filesystem::path& path : {Dvds().movie / "VIDEO_TS", Dvds().movie / "VIDEO_TS" / "VIDEO_TS.IFO",
                                              Dvds().movieImage, Dvds().damaged}) {
        const disc::Disc other = Read(path);
        ASSERT_EQ(other.titles.size(), movie.titles.size()) << path;
        for (size_t i = 0; i < movie.titles.size(); ++i) {
            const media::DiscTitle& a = movie.titles[i];
            const media::DiscTitle& b = other.titles[i];
            EXPECT_EQ(a.duration, b.duration) << path;
            EXPECT_EQ(a.chapters, b.chapters) << path;
            EXPECT_EQ(a.palette, b.palette) << path;
            EXPECT_EQ(a.sound.size(), b.sound.size()) << path;
            EXPECT_EQ(a.cells.size(), b.cells.size()) << path;
        }
    }
    // An image's name comes out as "Movie Name" or "Harbour Lights", while the series folder keeps
    // its name as written, dots and all.
    EXPECT_EQ(Read(Dvds().movieImage).name, "Movie Name");
    EXPECT_EQ(Read(Dvds().seriesImage).name, "Harbour Lights");
    EXPECT_EQ(Read(Dvds().series).name, "Harbour.Lights.S02.Disc1");
}

TEST(DvdRead, TheImageGivesTheFoldersBytes) {
    const disc::Disc folder = Read(Dvds().movie);
    const disc::Disc image = Read(Dvds().movieImage);
    ASSERT_FALSE(folder.titles.empty());
    ASSERT_FALSE(image.titles.empty());
    auto a = folder.titles[0].open();
    auto b = image.titles[0].open();
    ASSERT_TRUE(a.ok()) << a.result.reason;
    ASSERT_TRUE(b.ok()) << b.result.reason;
    EXPECT_EQ(a.value->size(), b.value->size());
    // The stream's size equals the last cell's endByte, so it spans every cell.
    EXPECT_EQ(a.value->size(), folder.titles[0].cells.back().endByte);
    const std::vector<uint8_t> whole = Bytes(*a.value, 0, a.value->size());
    EXPECT_EQ(static_cast<int64_t>(whole.size()), a.value->size());
    EXPECT_EQ(Bytes(*b.value, 0, b.value->size()), whole);
    // A seek reads what reading from the start reads there, across a cell's end.
    const int64_t across = folder.titles[0].cells[1].firstByte - 3000;
    const std::vector<uint8_t> part = Bytes(*a.value, across, 10000);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + across));
    // A seek past the end fails.
    EXPECT_FALSE(a.value->Seek(a.value->size() + 1));
}

TEST(DvdRead, TablesThatCannotBeReadSaySo) {
    const media::ResultOr<disc::Disc> read = disc::ReadDisc(Dvds().unreadable.string());
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.result.reason, "the disc's title information cannot be read");
    // A single VOB file is not a disc, so reading it fails.
    EXPECT_FALSE(disc::ReadDisc((Dvds().movie / "VIDEO_TS" / "VTS_01_1.VOB").string()).ok());
}

TEST(DvdRead, AnEncryptedTitleIsRefusedBeforeItIsRead) {
    const disc::Disc encrypted = Read(Dvds().encrypted);
    ASSERT_FALSE(encrypted.titles.empty());
    // ReadDisc succeeds on the encrypted disc; open() refuses before any bytes are read.
    const auto opened = encrypted.titles[0].open();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.result.reason, "the disc is encrypted and cannot be read");
    // The same disc unscrambled opens.
    EXPECT_TRUE(Read(Dvds().movie).titles[0].open().ok());
}

TEST(ScrambledPacket, TheHeadersBitsTell) {
    // A pack header, then a PES packet of picture data with flags `flags`.
    auto sector = [](unsigned char flags) {
        std::vector<unsigned char> s(2048, 0);
        const unsigned char pack[] = {0, 0, 1, 0xba, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xc3, 0xf8};
        std::copy(std::begin(pack), std::end(pack), s.begin());
        const unsigned char pes[] = {0, 0, 1, 0xe0, 0x07, 0xec, flags, 0x80};
        std::copy(std::begin(pes), std::end(pes), s.begin() + 14);
        return s;
    };
    // The test expects flags 0x81 to read as unscrambled and 0x91 and 0xa1 as scrambled.
    EXPECT_FALSE(disc::HoldsScrambledPacket(sector(0x81).data(), 1));
    EXPECT_TRUE(disc::HoldsScrambledPacket(sector(0x91).data(), 1));
    EXPECT_TRUE(disc::HoldsScrambledPacket(sector(0xa1).data(), 1));
}

}  // namespace
