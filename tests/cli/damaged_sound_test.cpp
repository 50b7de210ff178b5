// A sound track that cannot be decoded, end to end through both
// command-line programs: the next decodable track stands in and the run
// says so; without one, the iPod's movie goes without sound with a warning
// and the PSP's file fails. The fixtures' English track is damaged inside
// its container (every packet overwritten), beside a clean Japanese one.
#include <gtest/gtest.h>

#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/damaged_track.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::TempDir;

namespace {

// The tone's frequency in the middle half of decoded sound, by its zero
// crossings.
double ToneHz(const std::vector<int16_t>& samples, int rate) {
    const size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return to > from ? crossings / 2.0 * rate / static_cast<double>(to - from) : 0;
}

class DamagedSound : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    // English (440 Hz, default, damaged) and Japanese (880 Hz); the
    // English one alone, damaged.
    static inline fs::path standIn, soundless;

    static void SetUpTestSuite() {
        dir = new TempDir;
        const std::vector<std::string> pictures = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2"};
        const std::vector<std::string> english = {"-f", "lavfi", "-i",
                                                  "sine=frequency=440:sample_rate=48000:duration=2"};
        const std::vector<std::string> japanese = {"-f", "lavfi", "-i",
                                                   "sine=frequency=880:sample_rate=48000:duration=2"};
        standIn = *dir / "stand-in.mkv";
        std::vector<std::string> both = pictures;
        both.insert(both.end(), english.begin(), english.end());
        both.insert(both.end(), japanese.begin(), japanese.end());
        for (const char* arg : {"-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac",
                                "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=jpn",
                                "-disposition:a:0", "default", "-disposition:a:1", "0"})
            both.emplace_back(arg);
        ASSERT_TRUE(MakeMedia(both, standIn));
        ASSERT_TRUE(testing_support::DamagePackets(standIn, "a:0"));

        soundless = *dir / "soundless.mkv";
        std::vector<std::string> one = pictures;
        one.insert(one.end(), english.begin(), english.end());
        for (const char* arg : {"-c:v", "mpeg4", "-c:a", "aac", "-metadata:s:a:0", "language=eng"})
            one.emplace_back(arg);
        ASSERT_TRUE(MakeMedia(one, soundless));
        ASSERT_TRUE(testing_support::DamagePackets(soundless, "a:0"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Runs `program` on `input` into a folder of its own; its output and
    // exit status.
    static int Run(const char* program, const fs::path& input, const fs::path& out, std::string* text) {
        return testing_support::RunProgram({program, "-q", "--settings", testing_support::DefaultSettingsFile().string(),
                                            "-o", out.string(), input.string()},
                                           text);
    }
};

// The fixtures are what they claim: the damaged track is listed and read,
// and decodes to nothing; the Japanese one decodes.
TEST_F(DamagedSound, TheFixtureTrackIsListedButGivesNoSound) {
    EXPECT_EQ(media_probe::Stream(standIn, "a:0")["codec_name"], "aac");
    EXPECT_TRUE(media_probe::MonoSamples(standIn, 8000).empty());
    std::string messages;
    EXPECT_FALSE(media_probe::DecodesCleanly(standIn, &messages));
    TempDir japanese;
    ASSERT_TRUE(MakeMedia({"-i", standIn.string(), "-map", "0:a:1", "-c", "copy"}, japanese / "jpn.mka"));
    EXPECT_NEAR(ToneHz(media_probe::MonoSamples(japanese / "jpn.mka", 8000), 8000), 880, 20);
}

struct StandInCase {
    const char* program;
    const char* folder;  // where the program writes, below its output folder
};

TEST_F(DamagedSound, TheNextDecodableTrackStandsInAndTheRunSaysSo) {
    for (const StandInCase& c : {StandInCase{PELICAST_CLI, ""}, StandInCase{GANNETCAST_CLI, "100MNV01"}}) {
        SCOPED_TRACE(c.program);
        TempDir out;
        std::string text;
        ASSERT_EQ(Run(c.program, standIn, out.path(), &text), 0) << text;
        EXPECT_NE(text.find(standIn.string() +
                            ": sound: track 2 (jpn) in place of track 1, which could not be decoded"),
                  std::string::npos)
            << text;
        const fs::path movie = out / c.folder / "stand-in.mp4";
        EXPECT_NEAR(ToneHz(media_probe::MonoSamples(movie, 8000), 8000), 880, 20);
        std::string messages;
        EXPECT_TRUE(media_probe::DecodesCleanly(movie, &messages)) << messages;
        EXPECT_TRUE(media_probe::GStreamerDecodes(movie, &messages)) << messages;
    }
}

TEST_F(DamagedSound, WithNoDecodableTrackTheIpodsMovieGoesWithoutSoundAndSaysSo) {
    TempDir out;
    std::string text;
    ASSERT_EQ(Run(PELICAST_CLI, soundless, out.path(), &text), 0) << text;
    EXPECT_NE(text.find(soundless.string() + ": without sound: track 1 could not be decoded"), std::string::npos)
        << text;
    const fs::path movie = out / "soundless.mp4";
    EXPECT_TRUE(media_probe::Stream(movie, "a:0").empty());
    EXPECT_EQ(media_probe::Stream(movie, "v:0")["codec_name"], "mpeg4");
    std::string messages;
    EXPECT_TRUE(media_probe::GStreamerDecodes(movie, &messages)) << messages;
}

TEST_F(DamagedSound, WithNoDecodableTrackThePspsFileFailsAndSaysWhy) {
    TempDir out;
    std::string text;
    EXPECT_EQ(Run(GANNETCAST_CLI, soundless, out.path(), &text), 1) << text;
    EXPECT_NE(text.find(soundless.string() +
                        ": no sound: track 1 could not be decoded, and the PSP needs pictures and sound"),
              std::string::npos)
        << text;
    const std::vector<cli_test::ResultLine> rows = cli_test::ResultLines(text);
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows[0].status, "Failed");
}

}  // namespace
