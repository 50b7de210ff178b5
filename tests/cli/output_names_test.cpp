// Where the command-line programs put their outputs: names that fit the
// folder however long the input's name, the PSP's device folders made only
// as a file goes into one, and progress lines that name the input.
#include <gtest/gtest.h>

#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Names of every entry below `folder`, folders too, as paths from it.
std::vector<std::string> Below(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

testing_support::TimedRun Convert(const char* program, const fs::path& out, const std::vector<std::string>& inputs) {
    std::vector<std::string> argv = {program, "--settings", testing_support::DefaultSettingsFile().string(), "-o",
                                     out.string(), "--format", "MPEG4"};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    return testing_support::RunProgramWithin(argv, std::chrono::seconds(90));
}

struct ProgramCase {
    const char* program;
    const char* subfolder;
};

const ProgramCase kPrograms[] = {{PELICAST_CLI, ""}, {GANNETCAST_CLI, "100MNV01"}};

// Two inputs of one 255-byte name in two folders: the second output's
// " (2)" and every ".THM" still fit, the stem cut between characters.
TEST(OutputNames, ANumberedNameFitsTheFolder) {
    TempDir dir;
    const std::string stem = Repeated("\xC3\xA9", 125) + "x";  // 251 bytes
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const fs::path one = dir / "a" / (stem + ".mkv"), two = dir / "b" / (stem + ".avi");
    fs::copy_file(testing_support::OneSecondClip(), one);
    fs::copy_file(testing_support::OneSecondClip(), two);
    const std::string second = Repeated("\xC3\xA9", 123) + " (2)";  // 254 bytes with ".mp4"
    for (const ProgramCase& c : kPrograms) {
        SCOPED_TRACE(c.program);
        TempDir out;
        const testing_support::TimedRun run = Convert(c.program, out.path(), {one.string(), two.string()});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<cli_test::ResultLine> rows = cli_test::ResultLines(run.output);
        ASSERT_EQ(rows.size(), 2u) << run.output;
        EXPECT_EQ(rows[0].output, (out / c.subfolder / (stem + ".mp4")).string());
        EXPECT_EQ(rows[1].output, (out / c.subfolder / (second + ".mp4")).string());
        for (const cli_test::ResultLine& row : rows) {
            EXPECT_EQ(row.status, "Completed");
            std::string messages;
            EXPECT_TRUE(media_probe::DecodesCleanly(row.output, &messages)) << messages;
        }
        if (std::string(c.subfolder).empty()) continue;
        EXPECT_TRUE(fs::exists(out / c.subfolder / (stem + ".THM")));
        EXPECT_TRUE(fs::exists(out / c.subfolder / (second + ".THM")));
    }
}

// 255 bytes, the longest name the folder takes: with ".mp4" in place of
// ".a" its stem gives way, and the file converts.
TEST(OutputNames, AnInputWhoseOutputNameWouldBeTooLongConverts) {
    TempDir dir;
    const fs::path input = dir / (std::string(253, 'n') + ".a");
    fs::copy_file(testing_support::OneSecondClip(), input);
    for (const ProgramCase& c : kPrograms) {
        SCOPED_TRACE(c.program);
        TempDir out;
        const testing_support::TimedRun run = Convert(c.program, out.path(), {input.string()});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<cli_test::ResultLine> rows = cli_test::ResultLines(run.output);
        ASSERT_EQ(rows.size(), 1u) << run.output;
        EXPECT_EQ(rows[0].status, "Completed");
        EXPECT_EQ(rows[0].output, (out / c.subfolder / (std::string(251, 'n') + ".mp4")).string());
        EXPECT_TRUE(media_probe::DecodesCleanly(rows[0].output));
    }
}

// The PSP's progress names the input file, and of its device folders only
// the one a file went into is there.
TEST(OutputNames, ThePspsLinesNameTheInputAndOnlyAUsedDeviceFolderIsMade) {
    TempDir dir;
    const fs::path input = dir / "dvd_two_lang.mkv";
    fs::copy_file(testing_support::OneSecondClip(), input);
    TempDir out;
    const testing_support::TimedRun run = Convert(GANNETCAST_CLI, out.path(), {input.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("(1/1) dvd_two_lang.mkv Opening...\n", 0), 0u) << run.output;
    EXPECT_EQ(Below(out.path()),
              (std::vector<std::string>{"100MNV01", "100MNV01/dvd_two_lang.THM", "100MNV01/dvd_two_lang.mp4"}));

    // A file that fails leaves no empty folder behind.
    const fs::path notMedia = dir / "notes.avi";
    testing_support::WriteFile(notMedia, "not a video");
    TempDir failed;
    EXPECT_EQ(Convert(GANNETCAST_CLI, failed.path(), {notMedia.string()}).status, 1);
    EXPECT_TRUE(Below(failed.path()).empty()) << Below(failed.path()).front();
}

}  // namespace
