// Discs as inputs, end to end through the command-line program: small DVDs
// made by dvdauthor (folders, images, damaged and encrypted copies),
// converted title by title; the outputs read with the ffmpeg tools and
// GStreamer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/dvd_fixtures.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::Dvds;
using testing_support::TempDir;

namespace {

// The allowed error, in seconds, for durations and for times within a file; checks that compare
// against an exact expected value add 0.001 so that a difference of exactly this step still passes
// despite floating-point rounding.
constexpr double kPicture = 0.04;

// One temporary folder is shared by the whole suite, and each test converts into a subfolder it
// names. Dvds() is first called in suite setup, so whatever it prepares is done before any test
// runs.
class DiscConversion : public ::testing::Test {
protected:
    // The subfolder names differ from test to test, so one test's outputs never appear in
    // another's Outputs list.
    static inline TempDir* dir = nullptr;
    static void SetUpTestSuite() {
        dir = new TempDir();
        Dvds();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Converts `input` into the folder `out` with pelicast-cli and its
    // default settings (the shortest episode 5 s, for these short discs);
    // exit status, and what it printed in `text`.
    static int Convert(const fs::path& input, const std::string& out, std::vector<std::string> options,
                       std::string* text = nullptr) {
        // The program is started through env, so PELICAST_SHORTEST_EPISODE is set for that run
        // alone and not for the test process. Each test's options follow the fixed arguments, and
        // the input always comes last.
        std::vector<std::string> argv = {"env", "PELICAST_SHORTEST_EPISODE=5", PELICAST_CLI, "--settings",
                                         testing_support::DefaultSettingsFile().string(), "-o", (*dir / out).string(),
                                         "--encoder-threads", "1"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(input.string());
        // The output is always captured, but it is copied out only when the caller passes
        // somewhere to put it. That makes `text` optional.
        std::string printed;
        const int status = testing_support::RunProgram(argv, &printed);
        if (text != nullptr) *text = printed;
        return status;
    }

    // Lists the file names in the subfolder `out`, sorted, so that comparisons against a literal
    // vector do not depend on directory order.
    static std::vector<std::string> Outputs(const std::string& out) {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overload makes a missing folder give an empty list instead of throwing. A
        // failed run that created no folder therefore reads as "no outputs".
        for (const auto& entry : fs::directory_iterator(*dir / out, ec)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Takes the duration that ffprobe reports for the first picture stream.
double Duration(const fs::path& file) { return media_probe::Number(media_probe::Stream(file, "v:0"), "duration"); }

// The times (seconds on the output's clock) and values of one measure a
// filter prints for each picture.
std::vector<std::pair<double, double>> PictureMeasures(const fs::path& file, const std::string& filter,
                                                       const std::string& key) {
    std::string out;
    // The metadata filter prints to standard output (file=-), and the encoded result is thrown
    // away by the null muxer. Only the printed lines matter.
    testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "v:0", "-vf",
                                 filter + ",metadata=print:key=" + key + ":file=-", "-f", "null", "-"},
                                &out);
    std::vector<std::pair<double, double>> measures;
    std::istringstream lines(out);
    std::string line;
    // Stays -1 until the first pts_time line is seen, so any measure printed before a time is
    // known is dropped.
    double time = -1;
    while (std::getline(lines, line)) {
        // 9 is the length of "pts_time:". For example, "... pts_time:0.04" sets time to 0.04, and
        // a following "lavfi.signalstats.YAVG=180.2" adds the pair (0.04, 180.2). stod stops at
        // the first character that is not part of a number.
        if (size_t at = line.find("pts_time:"); at != std::string::npos) time = std::stod(line.substr(at + 9));
        if (size_t at = line.find(key + "="); at != std::string::npos && time >= 0)
            measures.emplace_back(time, std::stod(line.substr(at + key.size() + 1)));
    }
    return measures;
}

// When the pictures first turn white, and when the sound first beeps.
double FlashAt(const fs::path& file) {
    // Returns the time of the first picture above the threshold, or -1 if no picture ever turns
    // white.
    for (const auto& [t, luma] : PictureMeasures(file, "signalstats", "lavfi.signalstats.YAVG"))
        if (luma > 150) return t;  // grey 98, white with the bars 180
    return -1;
}

double BeepAt(const fs::path& file) {
    std::string out;
    // The sound is cut into blocks of 240 samples, and astats resets for each block. Each printed
    // peak level therefore describes one block, at the block's time.
    testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "a:0", "-af",
                                 "asetnsamples=n=240,astats=metadata=1:reset=1,ametadata=print:key="
                                 "lavfi.astats.Overall.Peak_level:file=-",
                                 "-f", "null", "-"},
                                &out);
    std::istringstream lines(out);
    std::string line;
    double time = -1;
    const std::string key = "lavfi.astats.Overall.Peak_level=";
    while (std::getline(lines, line)) {
        if (size_t at = line.find("pts_time:"); at != std::string::npos) time = std::stod(line.substr(at + 9));
        // Silent blocks print -inf and are skipped. The first block whose peak is above -40 dB
        // gives the beep's time, and -1 means there was none.
        if (size_t at = line.find(key); at != std::string::npos && line.find("-inf") == std::string::npos &&
                                          std::stod(line.substr(at + key.size())) > -40)
            return time;
    }
    return -1;
}

// The beep's pitch, by the zero crossings of the sound around `at`.
double ToneHzAt(const fs::path& file, double at) {
    constexpr int kRate = 48000;
    const std::vector<int16_t> samples = media_probe::MonoSamples(file, kRate);
    // The window skips the first 0.03 s after the onset and then spans 0.14 s. For example, at =
    // 2.0 gives from = 97440 and to = 104160, which is 6720 samples. A 1 kHz tone crosses zero
    // about 280 times in that window, and 280 / 2 × 48000 / 6720 = 1000.
    const size_t from = static_cast<size_t>((at + 0.03) * kRate), to = static_cast<size_t>((at + 0.17) * kRate);
    // Returns 0 when the window runs past the end of the decoded sound.
    if (to > samples.size()) return 0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return crossings / 2.0 * kRate / static_cast<double>(to - from);
}

// Pixels of a clear red in the picture at `at` seconds.
int RedPixelsAt(const fs::path& file, double at) {
    TempDir frames;
    const fs::path raw = frames / "frame.rgb";
    // -ss placed before -i seeks the input, and one picture is written as raw rgb24, three bytes
    // per pixel.
    testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(at), "-i", file.string(),
                                 "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    const std::string rgb = testing_support::ReadFile(raw);
    int red = 0;
    // The i + 2 bound ignores a partial trailing triple if the file was cut short.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const auto r = static_cast<uint8_t>(rgb[i]), g = static_cast<uint8_t>(rgb[i + 1]),
                   b = static_cast<uint8_t>(rgb[i + 2]);
        if (r > 170 && g < 90 && b < 90) ++red;
    }
    return red;
}

// The main title must come out as a single file named after the disc, of the title's full length,
// and readable by both decoders.
TEST_F(DiscConversion, TheMainTitleBecomesOneFileNamedAfterTheDiscInStepAcrossItsCells) {
    std::string text;
    ASSERT_EQ(Convert(Dvds().movie, "movie", {}, &text), 0) << text;
    ASSERT_EQ(Outputs("movie"), std::vector<std::string>{"Movie Name.mp4"}) << text;
    const fs::path out = *dir / "movie" / "Movie Name.mp4";
    EXPECT_NEAR(Duration(out), testing_support::kMovieSeconds, kPicture + 0.001);
    std::string messages;
    EXPECT_TRUE(media_probe::DecodesCleanly(out, &messages)) << messages;
    EXPECT_TRUE(media_probe::GStreamerDecodes(out, &messages)) << messages;
    // The flash and the beep of the second cell, whose clock started again:
    // where the title has them, together.
    const double flash = FlashAt(out), beep = BeepAt(out);
    EXPECT_NEAR(flash, testing_support::kMovieFlashAt, kPicture + 0.001);
    // The beep must fall within one step of the flash. This holds the sound to the pictures after
    // the second cell's clock restart.
    EXPECT_NEAR(beep, flash, kPicture);
    // English sound unless asked otherwise: its 1 kHz beep.
    EXPECT_NEAR(ToneHzAt(out, beep), 1000, 60);
    EXPECT_EQ(media_probe::FormatTags(out)["title"], "Movie Name");
}

TEST_F(DiscConversion, JapaneseSoundByItsLanguageFromTheDiscsTables) {
    std::string text;
    ASSERT_EQ(Convert(Dvds().movie, "jpn", {"--audio-lang", "jpn"}, &text), 0) << text;
    const fs::path out = *dir / "jpn" / "Movie Name.mp4";
    const double beep = BeepAt(out);
    // BeepAt returns -1 when it finds no beep. Without this check, ToneHzAt would measure the
    // wrong place.
    ASSERT_GT(beep, 0);
    EXPECT_NEAR(ToneHzAt(out, beep), 3000, 100);
}

TEST_F(DiscConversion, SubtitlesInTheTitlesPaletteColours) {
    std::string text;
    ASSERT_EQ(Convert(Dvds().movie, "burnt", {"--subtitles", "burn"}, &text), 0) << text;
    const fs::path out = *dir / "burnt" / "Movie Name.mp4";
    // The midpoint of the interval in which the subtitle box is shown. One second after the box
    // ends, no red may remain.
    const double shown = (testing_support::kMovieBoxFrom + testing_support::kMovieBoxTo) / 2;
    EXPECT_GT(RedPixelsAt(out, shown), 500);
    EXPECT_EQ(RedPixelsAt(out, testing_support::kMovieBoxTo + 1), 0);
}

TEST_F(DiscConversion, ListTitlesConvertsNothing) {
    std::string text;
    // Listing prints one row per title with its length, chapters and tracks, and writes no file.
    ASSERT_EQ(Convert(Dvds().movie, "listed", {"--list-titles"}, &text), 0) << text;
    EXPECT_NE(text.find("Movie Name\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  1  0:08  3 chapters  sound eng, jpn  subtitles eng  main\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  2  0:02  1 chapter  sound eng, jpn\n"), std::string::npos) << text;
    EXPECT_TRUE(Outputs("listed").empty());
    ASSERT_EQ(Convert(Dvds().series, "listed", {"--list-titles"}, &text), 0) << text;
    EXPECT_NE(text.find("  1  0:10  1 chapter  sound eng, jpn  main  episode\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  4  0:02  1 chapter  sound eng, jpn\n"), std::string::npos) << text;
}

TEST_F(DiscConversion, TheEpisodesOfASeriesDiscEachAFile) {
    std::string text;
    // "episodes" picks the three episode titles, and they are checked by their names and lengths.
    ASSERT_EQ(Convert(Dvds().series, "episodes", {"--title", "episodes"}, &text), 0) << text;
    const std::vector<std::string> names = {"Harbour.Lights.S02.Disc1 - Title 1.mp4",
                                            "Harbour.Lights.S02.Disc1 - Title 2.mp4",
                                            "Harbour.Lights.S02.Disc1 - Title 3.mp4"};
    ASSERT_EQ(Outputs("episodes"), names) << text;
    for (const std::string& name : names)
        EXPECT_NEAR(Duration(*dir / "episodes" / name), testing_support::kEpisodeSeconds, kPicture + 0.001) << name;
    EXPECT_EQ(cli_test::ResultLines(text).size(), 3u) << text;
    // Show and season from the disc's name, the episodes in the disc's order.
    std::map<std::string, std::string> tags = media_probe::FormatTags(*dir / "episodes" / names[1]);
    EXPECT_EQ(tags["show"], "Harbour Lights");
    EXPECT_EQ(tags["season_number"], "2");
    EXPECT_EQ(tags["episode_sort"], "2");

    // From the image, the names use "Harbour Lights". Outputs sorts them, so the order given in
    // "4,2" does not matter to the comparison.
    ASSERT_EQ(Convert(Dvds().seriesImage, "chosen", {"--title", "4,2"}, &text), 0) << text;
    EXPECT_EQ(Outputs("chosen"),
              (std::vector<std::string>{"Harbour Lights - Title 2.mp4", "Harbour Lights - Title 4.mp4"}))
        << text;
    EXPECT_NEAR(Duration(*dir / "chosen" / "Harbour Lights - Title 4.mp4"), testing_support::kExtraSeconds,
                kPicture + 0.001);

    // A title that does not exist and an unknown choice both end with status 2, and nothing is
    // written.
    EXPECT_EQ(Convert(Dvds().series, "none", {"--title", "7"}, &text), 2) << text;
    EXPECT_NE(text.find("the disc has no title 7 (it has 4)"), std::string::npos) << text;
    EXPECT_EQ(Convert(Dvds().series, "none", {"--title", "first"}, &text), 2) << text;
    EXPECT_TRUE(Outputs("none").empty());
}

TEST_F(DiscConversion, TheImageGivesTheFoldersBytes) {
    std::string text;
    // The same disc, as a folder and as an image, must convert to byte-identical files.
    ASSERT_EQ(Convert(Dvds().movie, "folder", {"--title", "all"}, &text), 0) << text;
    ASSERT_EQ(Convert(Dvds().movieImage, "image", {"--title", "all"}, &text), 0) << text;
    const std::vector<std::string> names = {"Movie Name - Title 1.mp4", "Movie Name - Title 2.mp4"};
    ASSERT_EQ(Outputs("folder"), names);
    ASSERT_EQ(Outputs("image"), names);
    for (const std::string& name : names)
        EXPECT_TRUE(testing_support::ReadFile(*dir / "folder" / name) == testing_support::ReadFile(*dir / "image" / name))
            << name;
}

TEST_F(DiscConversion, DamagedAndEncryptedDiscs) {
    std::string text;
    // The IFO files damaged: their BUP copies serve.
    ASSERT_EQ(Convert(Dvds().damaged, "damaged", {}, &text), 0) << text;
    EXPECT_EQ(Outputs("damaged"), std::vector<std::string>{"Damaged.mp4"});

    // Unreadable title information and encryption end with status 1. For the encrypted disc,
    // exactly one result line, marked Failed, is printed.
    EXPECT_EQ(Convert(Dvds().unreadable, "unreadable", {}, &text), 1) << text;
    EXPECT_NE(text.find("the disc's title information cannot be read"), std::string::npos) << text;
    EXPECT_TRUE(Outputs("unreadable").empty());

    EXPECT_EQ(Convert(Dvds().encrypted, "encrypted", {}, &text), 1) << text;
    EXPECT_NE(text.find(": the disc is encrypted and cannot be read\n"), std::string::npos) << text;
    const std::vector<cli_test::ResultLine> lines = cli_test::ResultLines(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_EQ(lines[0].status, "Failed");
    EXPECT_TRUE(Outputs("encrypted").empty());
}

TEST_F(DiscConversion, TheDiscsTablesAndMenusNeverBecomeFiles) {
    std::string text;
    const fs::path videoTs = Dvds().movie / "VIDEO_TS";
    // A disc's IFO or BUP file given on its own is not an input, so the run ends with status 2 and
    // "no input files".
    EXPECT_EQ(Convert(videoTs / "VTS_01_0.IFO", "tables", {}, &text), 2) << text;
    EXPECT_NE(text.find("no input files"), std::string::npos) << text;
    EXPECT_EQ(Convert(videoTs / "VTS_01_0.BUP", "tables", {}, &text), 2) << text;
    // The VIDEO_TS folder is the disc.
    ASSERT_EQ(Convert(videoTs, "videots", {}, &text), 0) << text;
    EXPECT_EQ(Outputs("videots"), std::vector<std::string>{"Movie Name.mp4"});
}

}  // namespace
