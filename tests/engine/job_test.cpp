/*
 * Checks how a file-list row is built and described. The output name comes from the input name
 * with the part after the last dot replaced by .mp4. StartOutputPath both returns the output path
 * and stores it, with the format in force, in the row's record. Outcome codes map to status texts.
 */
#include <gtest/gtest.h>

#include "batch/file_list_entry.h"

using namespace engine;

TEST(OutputName, ExtensionFromTheLastDotReplaced) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"Holiday.AVI", "Holiday.mp4"}, {"noext", "noext.mp4"}, {"my.film.mkv", "my.film.mp4"},
        {"clip.mp4", "clip.mp4"},
    };
    // A name with no dot gets .mp4 appended. Only the part after the last dot is replaced, so
    // "my.film" keeps its inner dot and an existing .mp4 stays as it is.
    for (auto c : cases) EXPECT_EQ(OutputNameOf(c.in), c.out);
}

TEST(RowPaths, IpodWritesIntoTheOutputFolder) {
    FileListEntry row = MakeEntry("/home/u/Videos/Holiday.AVI");
    EXPECT_EQ(row.inputName, "Holiday.AVI");
    EXPECT_EQ(row.outputName, "Holiday.mp4");
    // A freshly made row has no status yet, so its text is empty.
    EXPECT_EQ(StatusText(row.status), "");
    EXPECT_EQ(InputPathOf(row), "/home/u/Videos/Holiday.AVI");
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.outputFolder = "/out/";
    EXPECT_EQ(StartOutputPath(row, s, settings::IpodProfile()), "/out/Holiday.mp4");
}

TEST(RowPaths, PspSubfolderFollowsTheFormatInForceAtStart) {
    FileListEntry row = MakeEntry("/v/clip.avi");
    settings::ConversionSettings s = settings::DefaultSettings(settings::PspProfile());
    s.outputFolder = "/out/";
    // For the PSP, format 1 puts the file in 100MNV01 and format 0 in 100ANV01. Each
    // StartOutputPath call overwrites the record's path and format with what it used.
    s.format = 1;
    EXPECT_EQ(StartOutputPath(row, s, settings::PspProfile()), "/out/100MNV01/clip.mp4");
    EXPECT_EQ(row.record.outputPath, "/out/100MNV01/clip.mp4");
    EXPECT_EQ(row.record.format, 1);
    s.format = 0;
    EXPECT_EQ(StartOutputPath(row, s, settings::PspProfile()), "/out/100ANV01/clip.mp4");
    EXPECT_EQ(row.record.format, 0);
}

TEST(Status, OutcomeCodesToTexts) {
    EXPECT_EQ(StatusText(StatusOf(Outcome::Completed)), "Completed");
    EXPECT_EQ(StatusText(StatusOf(Outcome::Canceled)), "Canceled");
    EXPECT_EQ(StatusText(StatusOf(Outcome::Failed)), "Failed");
    // An outcome code outside the named ones is still expected to read as Failed.
    EXPECT_EQ(StatusText(StatusOf(static_cast<Outcome>(-1))), "Failed");
}
