// Every file says what it is: converted from the command line, an episode
// and a film carry their titles, show, season, episode and picture, read
// back by ffprobe, AtomicParsley and GStreamer; the PSP's movie carries its
// title box and a thumbnail of the same picture; the stand-in iPod lists
// them in its own lists; --no-tags writes the bytes of a movie without tags.
#include <gtest/gtest.h>

#include "batch/batch_jobs.h"
#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/ipod_stand_in.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// The en dash as its three UTF-8 bytes, written as escapes so the source stays plain ASCII.
const std::string kDash = "\xE2\x80\x93";  // "–"

class SaysWhatItIs : public ::testing::Test {
protected:
    // Made in SetUpTestSuite and deleted in TearDownTestSuite, so every test of the suite shares
    // one folder and the inputs made in it.
    static inline TempDir* dir = nullptr;
    // Two seconds that are red for their first tenth of a second and blue
    // after it, with sound: its first picture is red, the picture a tenth
    // of the way in blue.
    static inline fs::path episode, film, brokenCover, hostile;

    // Makes all shared inputs once, before any test; an ASSERT failing here stops the setup, and
    // the tests then meet empty or missing inputs.
    static void SetUpTestSuite() {
        dir = new TempDir;
        // HOME and XDG_CONFIG_HOME are pointed into the suite's folder for the rest of the
        // process, so no setting or folder under the real home is read or made.
        setenv("HOME", dir->path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir->path() / "config").c_str(), 1);
        episode = *dir / "Northern.Lights.S02E05.The.Storm.mkv";
        // At 25 pictures a second the blue box turns on at t >= 0.1, so pictures 0, 1 and 2 (t =
        // 0, 0.04, 0.08) are red and picture 3 (t = 0.12) onward is blue; the sine gives a 440 Hz
        // tone over the same two seconds.
        const std::vector<std::string> redThenBlue = {
            "-f", "lavfi", "-i",
            "color=c=red:size=320x240:rate=25:duration=2,"
            "drawbox=x=0:y=0:w=iw:h=ih:color=blue:t=fill:enable='gte(t,0.1)'",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "mpeg4", "-q:v", "3",
            "-c:a", "pcm_s16le"};
        ASSERT_TRUE(MakeMedia(redThenBlue, episode));
        // A film with a square green cover, and one whose cover is no picture.
        const fs::path green = *dir / "cover.png";
        const fs::path notAPicture = *dir / "cover.jpg";
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "color=c=green:size=100x100", "-frames:v", "1"}, green));
        testing_support::WriteFile(notAPicture, "not a picture at all");
        film = *dir / "Heat.1995.mkv";
        brokenCover = *dir / "Broken Cover.mkv";
        // Each tuple copies the episode's streams unchanged and attaches one cover with its
        // declared type: the film gets the real PNG, brokenCover gets the text file labelled as
        // JPEG.
        for (const auto& [out, cover, mime] : {std::tuple{film, green, "image/png"},
                                               std::tuple{brokenCover, notAPicture, "image/jpeg"}})
            ASSERT_TRUE(MakeMedia({"-i", episode.string(), "-attach", cover.string(), "-metadata:s:t",
                                   std::string("mimetype=") + mime, "-c", "copy"},
                                  out));
        // A title tag of control characters, bytes that are not UTF-8 and
        // thousands of characters.
        hostile = *dir / "hostile.mkv";
        // The title holds a 0x01 byte, an escape sequence, the byte 0xFF, a newline and 3000 'z's,
        // far past the 255-character cut checked later.
        ASSERT_TRUE(MakeMedia({"-i", episode.string(), "-c", "copy", "-metadata",
                               "title=Bad\x01\x1b[31m\xFF Title\n" + std::string(3000, 'z')},
                              hostile));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Any name other than "pelicast" runs the gannetcast program; the settings file and -q always
    // come before the caller's arguments, and the output is handed back only when `text` is given.
    static int Run(const std::string& program, std::vector<std::string> args, std::string* text = nullptr) {
        std::vector<std::string> argv = {program == "pelicast" ? PELICAST_CLI : GANNETCAST_CLI, "--settings",
                                         testing_support::DefaultSettingsFile().string(), "-q"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const int rc = testing_support::RunProgram(argv, &out);
        if (text) *text = out;
        return rc;
    }

    // Each check looks at the mean red, green and blue; Green needs only 90 in its own channel, so
    // a half-bright green still passes, while Blue and Red need over 180.
    static bool Blue(const std::array<int, 3>& c) { return c[2] > 180 && c[0] < 60 && c[1] < 60; }
    static bool Red(const std::array<int, 3>& c) { return c[0] > 180 && c[1] < 60 && c[2] < 60; }
    static bool Green(const std::array<int, 3>& c) { return c[1] > 90 && c[0] < 60 && c[2] < 60; }
    static bool Black(const std::array<int, 3>& c) { return c[0] < 30 && c[1] < 30 && c[2] < 30; }
};

TEST_F(SaysWhatItIs, TheEpisodeSaysWhatItIsToEveryReader) {
    TempDir out;
    std::string text;
    ASSERT_EQ(Run("pelicast", {"-o", out.path().string(), episode.string()}, &text), 0) << text;
    // The output keeps the input's name, with .mp4 in place of .mkv, directly in the -o folder.
    const fs::path mp4 = out / "Northern.Lights.S02E05.The.Storm.mp4";

    const auto tags = media_probe::FormatTags(mp4);
    EXPECT_EQ(tags.at("title"), "The Storm");
    EXPECT_EQ(tags.at("show"), "Northern Lights");
    EXPECT_EQ(tags.at("season_number"), "2");
    EXPECT_EQ(tags.at("episode_sort"), "5");
    EXPECT_EQ(tags.at("episode_id"), "S02E05");
    EXPECT_EQ(tags.at("media_type"), "10");
    // rfind(x, 0) == 0 is a starts-with test: the encoder tag begins with "pelicast " followed by
    // something the test does not fix.
    EXPECT_EQ(tags.at("encoder").rfind("pelicast ", 0), 0u);
    // The picture: the one a tenth of the way in (blue), not the first (red),
    // 320x240, as the file's attached picture.
    auto cover = media_probe::Stream(mp4, "v:1");
    EXPECT_EQ(cover["codec_name"], "mjpeg");
    std::string dispositions;
    // ffprobe's exit status is not checked; only its text is searched for the attached-picture
    // disposition.
    testing_support::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:1", "-show_entries",
                                 "stream_disposition=attached_pic", "-of", "default=nw=1", mp4.string()},
                                &dispositions);
    EXPECT_NE(dispositions.find("attached_pic=1"), std::string::npos) << dispositions;
    const media_probe::Picture picture = media_probe::FirstPicture(mp4, "v:1");
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);
    EXPECT_TRUE(Blue(picture.Mean())) << picture.Mean()[0] << " " << picture.Mean()[1] << " " << picture.Mean()[2];

    std::string atoms;
    ASSERT_EQ(testing_support::RunProgram({"AtomicParsley", mp4.string(), "-t"}, &atoms), 0) << atoms;
    // Each expected line is searched on its own, so the order in which AtomicParsley prints the
    // boxes does not matter.
    for (const std::string line : {"Atom \"\xC2\xA9nam\" contains: The Storm", "Atom \"tvsh\" contains: Northern Lights",
                                   "Atom \"tvsn\" contains: 2", "Atom \"tves\" contains: 5",
                                   "Atom \"tven\" contains: S02E05", "Atom \"stik\" contains: TV Show",
                                   "Atom \"covr\" contains: 1 piece of artwork"})
        EXPECT_NE(atoms.find(line), std::string::npos) << line << "\n" << atoms;

    // gst-launch's -t prints the tags it meets; only the text is checked, and the run is bounded
    // at 60 seconds.
    const testing_support::TimedRun gst = testing_support::RunProgramWithin(
        {"gst-launch-1.0", "-t", "filesrc", "location=" + mp4.string(), "!", "qtdemux", "name=d", "d.video_0", "!",
         "fakesink"},
        std::chrono::seconds(60));
    EXPECT_NE(gst.output.find("title: The Storm"), std::string::npos) << gst.output;
    EXPECT_NE(gst.output.find("show name: Northern Lights"), std::string::npos) << gst.output;

    std::string messages;
    EXPECT_TRUE(media_probe::DecodesCleanly(mp4, &messages)) << messages;
    EXPECT_TRUE(media_probe::GStreamerDecodes(mp4, &messages)) << messages;
}

TEST_F(SaysWhatItIs, ThePspShowsTheTitleAndTheThumbnailOfThePictureATenthOfTheWayIn) {
    TempDir out;
    std::string text;
    ASSERT_EQ(Run("gannetcast", {"-o", out.path().string(), "--format", "MPEG4", episode.string()}, &text), 0)
        << text;
    // The PSP program writes into a 100MNV01 subfolder of -o, not straight into it.
    const fs::path mp4 = out / "100MNV01" / "Northern.Lights.S02E05.The.Storm.mp4";
    // The title as the PSP's box holds it: big-endian UTF-16.
    std::string utf16;
    // The range-for also covers the literal's terminating zero, so the searched bytes end with two
    // zero bytes after the title.
    for (char16_t c : u"Northern Lights \u2013 S02E05 \u2013 The Storm") {
        // High byte first: the en dash U+2013 becomes 0x20 then 0x13.
        utf16 += static_cast<char>(c >> 8);
        utf16 += static_cast<char>(c & 0xFF);
    }
    const std::string bytes = ReadFile(mp4);
    EXPECT_NE(bytes.find(utf16), std::string::npos);
    // The thumbnail comes from the picture a tenth of the way in, so it is blue, not the red of
    // the first picture.
    EXPECT_TRUE(Blue(media_probe::FirstPicture(out / "100MNV01" / "Northern.Lights.S02E05.The.Storm.THM").Mean()));
    std::string messages;
    EXPECT_TRUE(media_probe::DecodesCleanly(mp4, &messages)) << messages;
    EXPECT_TRUE(media_probe::GStreamerDecodes(mp4, &messages)) << messages;

    // The same source gives the same movie, its date included.
    TempDir once, twice;
    // Both runs use one encoder thread and separate folders, and their movies are then compared
    // byte for byte.
    for (const TempDir* folder : {&once, &twice})
        ASSERT_EQ(Run("gannetcast", {"-o", folder->path().string(), "--format", "MPEG4", "--encoder-threads", "1",
                                     episode.string()},
                      &text),
                  0)
            << text;
    // EXPECT_TRUE on == is used rather than EXPECT_EQ, which on failure would print both whole
    // movies.
    EXPECT_TRUE(ReadFile(once / "100MNV01" / mp4.filename().string()) ==
                ReadFile(twice / "100MNV01" / mp4.filename().string()));

    // Without tags: no title box, and the thumbnail of the first picture.
    TempDir plain;
    ASSERT_EQ(Run("gannetcast", {"-o", plain.path().string(), "--format", "MPEG4", "--no-tags", episode.string()},
                  &text),
              0)
        << text;
    // The title's bytes appear nowhere in the file written with --no-tags.
    EXPECT_EQ(ReadFile(plain / "100MNV01" / "Northern.Lights.S02E05.The.Storm.mp4").find(utf16), std::string::npos);
    // Without tags the thumbnail is taken from the first picture, which is red.
    EXPECT_TRUE(Red(media_probe::FirstPicture(plain / "100MNV01" / "Northern.Lights.S02E05.The.Storm.THM").Mean()));
}

TEST_F(SaysWhatItIs, TheSourcesCoverIsThePictureAndACoverThatDoesNotDecodeIsIgnored) {
    TempDir out;
    std::string text;
    // Both films are converted in one run; each gets its own output named after its input.
    ASSERT_EQ(Run("pelicast", {"-o", out.path().string(), film.string(), brokenCover.string()}, &text), 0) << text;
    const auto tags = media_probe::FormatTags(out / "Heat.1995.mp4");
    // The dots of the file name become spaces; the film gets a different media_type from the
    // episode and no show tag.
    EXPECT_EQ(tags.at("title"), "Heat 1995");
    EXPECT_EQ(tags.at("media_type"), "9");
    EXPECT_EQ(tags.count("show"), 0u);
    const media_probe::Picture cover = media_probe::FirstPicture(out / "Heat.1995.mp4", "v:1");
    EXPECT_EQ(cover.width, 100);  // a cover within 320x240 keeps its size
    EXPECT_TRUE(Green(cover.Mean()));
    // The undecodable cover is passed over and the picture a tenth of the way in, blue, is used;
    // the title comes from the file name.
    EXPECT_TRUE(Blue(media_probe::FirstPicture(out / "Broken Cover.mp4", "v:1").Mean()));
    EXPECT_EQ(media_probe::FormatTags(out / "Broken Cover.mp4").at("title"), "Broken Cover");

    // The PSP's thumbnail of the cover: the whole cover in the middle, black
    // at the sides.
    ASSERT_EQ(Run("gannetcast", {"-o", out.path().string(), "--format", "MPEG4", film.string()}, &text), 0) << text;
    const media_probe::Picture thumbnail = media_probe::FirstPicture(out / "100MNV01" / "Heat.1995.THM");
    // A 160-wide thumbnail: the square cover, fitted to the height, sits in the middle with black
    // bars left and right, so x = 5 and x = 155 fall in the bars and x = 80 in the cover.
    ASSERT_EQ(thumbnail.width, 160);
    EXPECT_TRUE(Green(thumbnail.At(80, 60)));
    EXPECT_TRUE(Black(thumbnail.At(5, 60)));
    EXPECT_TRUE(Black(thumbnail.At(155, 60)));
}

TEST_F(SaysWhatItIs, HostileTagsAreCleanedAndCut) {
    TempDir out;
    std::string text;
    ASSERT_EQ(Run("pelicast", {"-o", out.path().string(), hostile.string()}, &text), 0) << text;
    const std::string title = media_probe::FormatTags(out / "hostile.mp4").at("title");
    // The 0x01 and escape bytes are gone, the byte 0xFF becomes one three-byte character and the
    // newline becomes a space, so the "[31m" left of the escape sequence stays as plain text.
    EXPECT_EQ(title.rfind("Bad[31m\xEF\xBF\xBD Title zzz", 0), 0u) << title;
    EXPECT_EQ(title.size(), 255u + 2);  // 255 characters, one of them three bytes
    EXPECT_TRUE(media_probe::DecodesCleanly(out / "hostile.mp4"));
}

// A cover of 8000x8000 pixels is left out with a note, before it is
// decoded: the conversion stays within the memory one file is planned
// with, and takes a picture of its video instead.
TEST_F(SaysWhatItIs, AHugeCoverIsLeftOutWithANoteWithinTheMemoryOfOneFile) {
    // The huge cover and its film are made in this test alone, in the shared folder, since no
    // other test uses them.
    const fs::path huge = *dir / "huge.jpg";
    const fs::path hugeFilm = *dir / "Huge Cover.mkv";
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "color=c=green:size=8000x8000", "-frames:v", "1", "-pix_fmt",
                           "yuvj444p"},
                          huge));
    ASSERT_TRUE(MakeMedia({"-i", episode.string(), "-attach", huge.string(), "-metadata:s:t", "mimetype=image/jpeg",
                           "-c", "copy"},
                          hugeFilm));
    // Each case names the program and where its chosen picture lies relative to the output folder:
    // a stream inside the MP4 for pelicast, a THM file for the PSP.
    const struct {
        const char* program;
        fs::path picture;  // the file's picture, given its output folder
    } cases[] = {{PELICAST_CLI, "Huge Cover.mp4"}, {GANNETCAST_CLI, fs::path("100MNV01") / "Huge Cover.THM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir out;
        // RunProgramWithin is called directly rather than Run, because it also reports the run's
        // peak memory and applies a time limit.
        const testing_support::TimedRun run = testing_support::RunProgramWithin(
            {c.program, "--settings", testing_support::DefaultSettingsFile().string(), "-q", "-o",
             out.path().string(), "--format", "MPEG4", hugeFilm.string()},
            std::chrono::seconds(90));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(hugeFilm.string() +
                                  ": without the cover picture: 8000x8000 is over the limit of 4096x3072 pixels"),
                  std::string::npos)
            << run.output;
        // The peak is printed in MiB on failure: bytes divided by 1 << 20.
        EXPECT_LT(run.peakBytes, engine::kPeakBytesOfOneJob) << run.peakBytes / (1 << 20) << " MiB";
        // The picture a tenth of the way in (blue), not the cover (green).
        const media_probe::Picture picture =
            c.program == std::string(PELICAST_CLI) ? media_probe::FirstPicture(out / c.picture, "v:1")
                                                   : media_probe::FirstPicture(out / c.picture);
        EXPECT_TRUE(Blue(picture.Mean())) << picture.Mean()[0] << " " << picture.Mean()[1] << " " << picture.Mean()[2];
    }
}

TEST_F(SaysWhatItIs, OptionsSayWhatTheFileIs) {
    TempDir out;
    std::string text;
    // The options take the place of what the file name would give: title, show, season and episode
    // all come from the command line.
    ASSERT_EQ(Run("pelicast", {"-o", out.path().string(), "--title", "Pilot", "--show", "The Northern Lights",
                               "--season", "1", "--episode", "1", film.string()},
                  &text),
              0)
        << text;
    auto tags = media_probe::FormatTags(out / "Heat.1995.mp4");
    EXPECT_EQ(tags.at("title"), "Pilot");
    EXPECT_EQ(tags.at("show"), "The Northern Lights");
    EXPECT_EQ(tags.at("episode_id"), "S01E01");
    // The sort name drops the leading "The " of the show given with --show.
    EXPECT_EQ(tags.at("sort_show"), "Northern Lights");
    // The result line as ever.
    const std::vector<cli_test::ResultLine> rows = cli_test::ResultLines(text);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].output, (out / "Heat.1995.mp4").string());
    EXPECT_EQ(rows[0].status, "Completed");

    // Each case must end with status 2, print its message and create no output folder; the last
    // gives a folder as input, so only the start of the message, without a count, is checked.
    struct Refused {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--title", "One", episode.string(), film.string()},
         "--title, --show, --season and --episode name one input file, not 2"},
        {{"--episode", "0", episode.string()}, "--episode takes 1 to 9999"},
        {{"--episode", "10000", episode.string()}, "--episode takes 1 to 9999"},
        {{"--season", "x", episode.string()}, "--season takes 0 to 9999"},
        {{"--no-tags", "--show", "X", episode.string()}, "--no-tags writes no --title, --show, --season or --episode"},
        {{"--show", "X", dir->path().string()}, "name one input file, not "},
    };
    for (const Refused& r : refused) {
        // No refused run may create the output folder, which is checked after each case.
        std::vector<std::string> args = {"-o", (out / "refused").string()};
        args.insert(args.end(), r.args.begin(), r.args.end());
        EXPECT_EQ(Run("pelicast", args, &text), 2) << text;
        EXPECT_NE(text.find(r.message), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(out / "refused"));
    }
}

// Without tags the movie is the one written with them, less their box.
TEST_F(SaysWhatItIs, NoTagsWritesTheMovieWithoutItsTagBox) {
    TempDir tagged, plain;
    std::string text;
    // Both runs use one encoder thread and the same input, so the movies can differ only in the
    // tag box and the movie box's size.
    ASSERT_EQ(Run("pelicast", {"-o", tagged.path().string(), "--encoder-threads", "1", episode.string()}, &text), 0)
        << text;
    ASSERT_EQ(Run("pelicast", {"-o", plain.path().string(), "--encoder-threads", "1", "--no-tags", episode.string()},
                  &text),
              0)
        << text;
    const std::string name = "Northern.Lights.S02E05.The.Storm.mp4";
    std::string with = ReadFile(tagged / name);
    const std::string without = ReadFile(plain / name);
    // The plain file has neither a title tag nor a second video stream holding the picture.
    EXPECT_EQ(media_probe::FormatTags(plain / name).count("title"), 0u);
    EXPECT_TRUE(media_probe::Stream(plain / name, "v:1").empty());
    // The tag box ends the file (the movie box is last); the movie box's
    // size is the only other difference.
    const size_t udta = with.rfind("udta");
    ASSERT_NE(udta, std::string::npos);
    // An MP4 box's four-byte big-endian size comes just before its four-letter type, so the box
    // starts four bytes before the type.
    const size_t moov = with.rfind("moov", udta) - 4;
    const size_t udtaStart = udta - 4;
    // The udta size, read big-endian, must equal the bytes from its start to the end of the file,
    // proving it is the last box.
    ASSERT_EQ(with.size() - udtaStart,
              static_cast<size_t>(static_cast<uint8_t>(with[udtaStart]) << 24 | static_cast<uint8_t>(with[udtaStart + 1]) << 16 |
                                  static_cast<uint8_t>(with[udtaStart + 2]) << 8 | static_cast<uint8_t>(with[udtaStart + 3])));
    with.resize(udtaStart);
    const size_t moovSize = with.size() - moov;
    // After the cut, the movie box's new size is written back big-endian; a size of 0x00012345
    // becomes the bytes 00 01 23 45.
    for (int i = 0; i < 4; ++i) with[moov + static_cast<size_t>(i)] = static_cast<char>(moovSize >> (8 * (3 - i)));
    EXPECT_TRUE(with == without);
}

TEST_F(SaysWhatItIs, TheIpodListsTheEpisodeAndTheFilmOnceAsATvShowAndAMovie) {
    TempDir out, again, here;
    const fs::path ipod = here / "ipod";
    ASSERT_TRUE(testing_support::MakeStandInIpod(ipod));
    std::string text;
    ASSERT_EQ(Run("pelicast", {"-o", out.path().string(), "--encoder-threads", "1", "--copy-to-ipod", ipod.string(),
                               episode.string(), film.string()},
                  &text),
              0)
        << text;
    // The same episode and film converted again: the iPod holds them already.
    ASSERT_EQ(Run("pelicast", {"-o", again.path().string(), "--encoder-threads", "1", "--copy-to-ipod",
                               ipod.string(), episode.string(), film.string()},
                  &text),
              0)
        << text;
    const std::string name = "Northern.Lights.S02E05.The.Storm.mp4";
    // The second run reports both files as already present, each on a line of its own ending with
    // the new output's path.
    EXPECT_NE(text.find("already on the iPod\t" + (again / name).string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("already on the iPod\t" + (again / "Heat.1995.mp4").string() + "\n"), std::string::npos)
        << text;
    // No "added" line appears, so the second run adds neither file again.
    EXPECT_EQ(text.find("added\t"), std::string::npos) << text;

    const testing_support::IpodListing listing = testing_support::ReadIpod(ipod);
    ASSERT_TRUE(listing.parsed) << listing.error;
    // Three tracks: the episode is the second and the film the third; a repeat add would have
    // given more.
    ASSERT_EQ(listing.tracks.size(), 3u);
    const testing_support::IpodTrack& tv = listing.tracks[1];
    EXPECT_EQ(tv.title, "The Storm");
    EXPECT_EQ(tv.mediatype, 0x40u);  // a TV show
    EXPECT_EQ(tv.tvshow, "Northern Lights");
    EXPECT_EQ(tv.season, 2u);
    EXPECT_EQ(tv.episode, 5u);
    EXPECT_EQ(tv.tvepisode, "S02E05");
    EXPECT_TRUE(tv.artwork);
    // The file the iPod lists is byte for byte the first run's output.
    EXPECT_EQ(ReadFile(tv.file), ReadFile(out / name));
    const testing_support::IpodTrack& movie = listing.tracks[2];
    EXPECT_EQ(movie.title, "Heat 1995");
    EXPECT_EQ(movie.mediatype, 2u);
    EXPECT_TRUE(movie.artwork);
    // The iPod's music folders hold as many files as the listing has tracks.
    EXPECT_EQ(testing_support::MusicFiles(ipod).size(), 3u);
}

}  // namespace
