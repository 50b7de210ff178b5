// Several files at once from the command line (--jobs): the result lines in
// the order of the inputs whatever order the files end in, with the batch's
// names and failure reasons, and Ctrl+C finishing every running file as a
// playable movie.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::TempDir;

namespace {

constexpr std::chrono::seconds kHangGuard{90};

// Where the progress text of a file at `percent` (or any) first shows.
size_t ProgressAt(const std::string& text, const std::string& position, const fs::path& input,
                  const std::string& percent = "") {
    return text.find(position + "  " + input.filename().string() + "  " + percent);
}

TEST(Jobs, ResultLinesKeepTheInputOrderWhateverOrderTheFilesEndIn) {
    TempDir dir;
    const fs::path slow = dir / "slow.avi";
    const fs::path clip = dir / "clip.avi";
    const fs::path sameName = dir / "clip.mkv";
    const fs::path empty = dir / "empty.avi";
    // The first file is a hundred times as long as the others: it ends last.
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=20", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=16000:duration=20", "-c:v", "mpeg4", "-q:v", "20",
                           "-c:a", "mp2", "-b:a", "32k"},
                          slow));
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.2", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=0.2", "-c:v", "mpeg4", "-c:a",
                           "pcm_s16le"},
                          clip));
    fs::copy_file(clip, sameName);
    testing_support::WriteFile(empty, "");
    struct Case {
        const char* program;
        const char* subfolder;
    } cases[] = {{PELICAST_CLI, ""}, {GANNETCAST_CLI, "100ANV01/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir out;
        const testing_support::TimedRun run = testing_support::RunProgramWithin(
            {c.program, "--settings", testing_support::DefaultSettingsFile().string(), "-o", out.path().string(),
             "--jobs", "2", "--format", "H264", slow.string(), clip.string(), sameName.string(), empty.string()},
            kHangGuard);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 1) << run.output;
        // The files ended in another order than their own.
        ASSERT_NE(ProgressAt(run.output, "(1/4)", slow, "100%"), std::string::npos) << run.output;
        EXPECT_LT(ProgressAt(run.output, "(3/4)", sameName, "100%"), ProgressAt(run.output, "(1/4)", slow, "100%"))
            << run.output;
        const fs::path folder = out.path() / c.subfolder;
        const std::vector<cli_test::ResultLine> expected = {
            {slow.string(), (folder / "slow.mp4").string(), "Completed"},
            {clip.string(), (folder / "clip.mp4").string(), "Completed"},
            {sameName.string(), (folder / "clip (2).mp4").string(), "Completed"},
            {empty.string(), (folder / "empty.mp4").string(), "Failed"},
        };
        const std::vector<cli_test::ResultLine> got = cli_test::ResultLines(run.output);
        ASSERT_EQ(got.size(), expected.size()) << run.output;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(got[i].input, expected[i].input) << i;
            EXPECT_EQ(got[i].output, expected[i].output) << i;
            EXPECT_EQ(got[i].status, expected[i].status) << i;
            std::string messages;
            if (expected[i].status == "Completed") {
                EXPECT_TRUE(media_probe::DecodesCleanly(expected[i].output, &messages)) << messages;
            }
        }
        EXPECT_NE(run.output.find("\n" + empty.string() + ": "), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(folder / "empty.mp4"));
    }
}

// The third file never starts: it is canceled too, with no output named.
TEST(Jobs, CtrlCWhileTwoFilesConvertFinishesBothAsPlayableMovies) {
    TempDir dir;
    const fs::path first = dir / "first.ts";
    const fs::path second = dir / "second.ts";
    const fs::path third = dir / "third.ts";
    for (const fs::path& input : {first, second})
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=20", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "mpeg2video", "-q:v", "4",
                               "-c:a", "mp2", "-f", "mpegts"},
                              input));
    fs::copy_file(first, third);
    const fs::path out = dir / "out";
    // Once both files show a percentage below 100 (after a second of
    // converting each), Ctrl+C. The files are long enough that neither can
    // end while a loaded machine keeps this test from stopping the program
    // for a moment.
    auto converting = [&](const std::string& text, const std::string& position, const fs::path& input) {
        const size_t at = ProgressAt(text, position, input);
        return at != std::string::npos && at != ProgressAt(text, position, input, "100%");
    };
    auto bothConverting = [&](const std::string& text) {
        return converting(text, "(1/3)", first) && converting(text, "(2/3)", second);
    };
    const testing_support::SlowRun run = testing_support::RunProgramSlowlyUntil(
        {PELICAST_CLI, "--settings", testing_support::DefaultSettingsFile().string(), "-o", out.string(), "--jobs", "2",
         "--format", "MPEG4", first.string(), second.string(), third.string()},
        bothConverting, SIGINT, kHangGuard);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_TRUE(run.signalled) << "the files were converted before both showed progress:\n" << run.output;
    EXPECT_EQ(run.status, 130) << run.output;
    const std::vector<cli_test::ResultLine> rows = cli_test::ResultLines(run.output);
    ASSERT_EQ(rows.size(), 3u) << run.output;
    for (const cli_test::ResultLine& row : std::vector(rows.begin(), rows.begin() + 2)) {
        SCOPED_TRACE(row.output);
        EXPECT_EQ(row.status, "Canceled");
        std::string messages;
        EXPECT_TRUE(media_probe::DecodesCleanly(row.output, &messages)) << messages;
        auto v = media_probe::Stream(row.output, "v:0");
        EXPECT_GT(media_probe::Number(v, "nb_frames"), 0);
        EXPECT_LT(media_probe::Number(v, "duration"), 20.0);
    }
    EXPECT_EQ(rows[0].output, (out / "first.mp4").string());
    EXPECT_EQ(rows[1].output, (out / "second.mp4").string());
    EXPECT_EQ(rows[2].input, third.string());
    EXPECT_EQ(rows[2].output, "");
    EXPECT_EQ(rows[2].status, "Canceled");
    EXPECT_FALSE(fs::exists(out / "third.mp4"));
}

}  // namespace
