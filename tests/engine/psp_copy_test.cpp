/*
 * Tests copying converted outputs onto a PSP volume. CopyToPsp puts each item under MP_ROOT in the
 * folder for its format and names it with the next free number in that folder. It copies the video
 * in chunks, posting a status line and polling for a stop, then copies the thumbnail of the same
 * stem. The run stops at the first failure or stop request. The fixture builds outputs in an "out"
 * folder and a "volume" folder inside a temporary directory, and ConvertedFiles picks which rows
 * are copied.
 */
#include "devices/psp_copy.h"

#include "batch/file_list_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// These are the format codes as row records hold them: 1 gives M4V names in 100MNV01, 0 gives MAQ
// names in 100ANV01.
constexpr int32_t kMpeg4 = 1;
constexpr int32_t kH264 = 0;

class PspCopyTest : public ::testing::Test {
protected:
    PspCopyTest() {
        fs::create_directories(out());
        fs::create_directories(volume());
    }
    fs::path out() const { return dir_ / "out"; }
    fs::path volume() const { return dir_ / "volume"; }
    fs::path mnv() const { return volume() / "MP_ROOT" / "100MNV01"; }
    fs::path anv() const { return volume() / "MP_ROOT" / "100ANV01"; }

    // An output "<stem>.mp4" with the given bytes and, unless told not to,
    // its thumbnail "<stem>.THM".
    PspCopyItem Output(const std::string& stem, int32_t format, const std::string& bytes,
                       bool thumbnail = true) {
        // Writes the output files and returns the item that points at the video with the given
        // format.
        const fs::path video = out() / (stem + ".mp4");
        WriteFile(video, bytes);
        if (thumbnail) WriteFile(out() / (stem + ".THM"), "thumb of " + stem);
        return {video.string(), format};
    }

    PspCopyResult Run(const std::vector<PspCopyItem>& items, size_t chunk = kDefaultCopyChunk) {
        PspCopyHooks hooks;
        hooks.status = [this](const std::string& t) { texts_.push_back(t); };
        // Without a stop_ function the run is never asked to stop. The test below counts one poll
        // per video chunk.
        hooks.stopRequested = [this] { return stop_ && stop_(); };
        return CopyToPsp(volume().string(), items, hooks, chunk);
    }

    TempDir dir_;
    std::vector<std::string> texts_;
    std::function<bool()> stop_;
};

TEST(PspNames, FoldersNamesPercentagesAndTexts) {
    EXPECT_EQ(PspSubfolder(kMpeg4), "100MNV01");
    EXPECT_EQ(PspSubfolder(kH264), "100ANV01");
    EXPECT_EQ(PspFileName(kMpeg4, 3), "M4V00003.MP4");
    EXPECT_EQ(PspFileName(kH264, 1), "MAQ00001.MP4");
    EXPECT_EQ(PspFileName(kH264, 99999), "MAQ99999.MP4");
    struct Case { uint64_t done, total; int32_t percent; };
    // The percent is truncated, not rounded: 3/7 is 42, 6/7 is 85, and one byte short of 2^40 is
    // still 99. A zero total counts as 100, so an empty file shows 100% straight away.
    for (const Case& c : {Case{0, 7, 0}, Case{3, 7, 42}, Case{6, 7, 85}, Case{7, 7, 100},
                          Case{0, 0, 100}, Case{(uint64_t{1} << 40) - 1, uint64_t{1} << 40, 99}})
        EXPECT_EQ(CopyPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(CopyingText("clip.mp4", 42), "Copying clip.mp4... 42%");
}

TEST(PspNames, ConvertedRowsInListOrder) {
    std::vector<FileListEntry> rows(6);
    const char* statuses[] = {"Completed", "", "Failed", "FAILED", "Canceled", "Completed"};
    for (size_t i = 0; i < rows.size(); ++i) {
        // Only Completed and Canceled rows are chosen, in list order, so rows 0, 4 and 5 qualify.
        // Row 5 keeps its record's format, 5 % 2 = 1.
        rows[i].status = *RowStatusOf(statuses[i]);
        rows[i].record.outputPath = "/o/" + std::to_string(i) + ".mp4";
        rows[i].record.format = static_cast<int32_t>(i % 2);
    }
    const std::vector<PspCopyItem> items = ConvertedFiles(rows, "");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].outputPath, "/o/0.mp4");
    EXPECT_EQ(items[1].outputPath, "/o/4.mp4");
    EXPECT_EQ(items[2].outputPath, "/o/5.mp4");
    EXPECT_EQ(items[2].format, 1);
}

TEST_F(PspCopyTest, NumbersFollowThoseOnTheVolumePerFormatWithThumbnails) {
    // With 1 and 2 taken in 100MNV01, "a" gets 3 and "c" gets 4. "b" starts at 1 in 100ANV01,
    // because each folder is numbered on its own.
    fs::create_directories(mnv());
    WriteFile(mnv() / "M4V00001.MP4", "old one");
    WriteFile(mnv() / "M4V00002.MP4", "old two");
    const std::vector<PspCopyItem> items = {Output("a", kMpeg4, "video a"),
                                            Output("b", kH264, "video b"),
                                            Output("c", kMpeg4, "video c")};
    const PspCopyResult r = Run(items);

    EXPECT_EQ(r.end, PspCopyResult::End::Completed);
    EXPECT_EQ(r.copied, 3);
    EXPECT_EQ(ReadFile(mnv() / "M4V00001.MP4"), "old one");
    EXPECT_EQ(ReadFile(mnv() / "M4V00002.MP4"), "old two");
    EXPECT_EQ(ReadFile(mnv() / "M4V00003.MP4"), "video a");
    EXPECT_EQ(ReadFile(mnv() / "M4V00003.THM"), "thumb of a");
    EXPECT_EQ(ReadFile(mnv() / "M4V00004.MP4"), "video c");
    EXPECT_EQ(ReadFile(mnv() / "M4V00004.THM"), "thumb of c");
    EXPECT_EQ(ReadFile(anv() / "MAQ00001.MP4"), "video b");
    EXPECT_EQ(ReadFile(anv() / "MAQ00001.THM"), "thumb of b");
    // The targets list the videos written, in item order rather than by folder.
    EXPECT_EQ(r.targets, (std::vector<std::string>{(mnv() / "M4V00003.MP4").string(),
                                                    (anv() / "MAQ00001.MP4").string(),
                                                    (mnv() / "M4V00004.MP4").string()}));
    ASSERT_FALSE(texts_.empty());
    EXPECT_EQ(texts_.back(), "Copy completed.");
    // The outputs stay where they were.
    EXPECT_TRUE(fs::exists(out() / "a.mp4"));
    EXPECT_TRUE(fs::exists(out() / "a.THM"));
}

TEST_F(PspCopyTest, ProgressTextsPerChunkTruncated) {
    const std::vector<PspCopyItem> items = {Output("seven", kH264, "1234567"),
                                            Output("empty", kH264, "")};
    // 7 bytes in 3-byte chunks give 0%, then 3/7 = 42%, 6/7 = 85% and 7/7 = 100%. The empty file,
    // second in the same folder, gets number 2 and only a 100% line.
    Run(items, 3);
    EXPECT_EQ(texts_, (std::vector<std::string>{
                          "Copying seven.mp4... 0%", "Copying seven.mp4... 42%",
                          "Copying seven.mp4... 85%", "Copying seven.mp4... 100%",
                          "Copying empty.mp4... 100%", "Copy completed."}));
    EXPECT_EQ(ReadFile(anv() / "MAQ00002.MP4"), "");
}

TEST_F(PspCopyTest, NumberFreedDuringTheRunIsNotReusedButANewRunStartsAgain) {
    fs::create_directories(mnv());
    WriteFile(mnv() / "M4V00001.MP4", "old one");
    const std::vector<PspCopyItem> items = {Output("a", kMpeg4, "video a"),
                                            Output("b", kMpeg4, "video b")};
    // While "a" is copied, the file below it goes.
    stop_ = [this] {
        fs::remove(mnv() / "M4V00001.MP4");
        return false;
    };
    Run(items);
    EXPECT_FALSE(fs::exists(mnv() / "M4V00001.MP4"));
    // The next number is kept through the run, so "b" takes 3 even though 1 has become free; the
    // following run looks again and starts from 1.
    EXPECT_EQ(ReadFile(mnv() / "M4V00002.MP4"), "video a");
    EXPECT_EQ(ReadFile(mnv() / "M4V00003.MP4"), "video b");

    stop_ = nullptr;
    Run({Output("d", kMpeg4, "video d")});
    EXPECT_EQ(ReadFile(mnv() / "M4V00001.MP4"), "video d");
    EXPECT_EQ(ReadFile(mnv() / "M4V00001.THM"), "thumb of d");
}

TEST_F(PspCopyTest, MissingThumbnailStopsAfterThatVideo) {
    const std::vector<PspCopyItem> items = {Output("a", kMpeg4, "video a", false),
                                            Output("b", kMpeg4, "video b")};
    // The video goes over before the thumbnail fails, so it stays on the volume. The item still
    // does not count as copied, and "b" is never started.
    const PspCopyResult r = Run(items);
    EXPECT_EQ(r.end, PspCopyResult::End::Failed);
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.failedFile, (out() / "a.THM").string());
    EXPECT_EQ(ReadFile(mnv() / "M4V00001.MP4"), "video a");
    EXPECT_FALSE(fs::exists(mnv() / "M4V00001.THM"));
    EXPECT_FALSE(fs::exists(mnv() / "M4V00002.MP4"));
    // The failure is named by the source thumbnail, with the system's error text in brackets.
    EXPECT_EQ(texts_.back(), "Copy stopped: a.THM could not be copied (No such file or directory).");
}

TEST_F(PspCopyTest, CancelInTheMiddleOfAFileRemovesOnlyItsPartialCopy) {
    const std::string big(40, 'x');
    const std::vector<PspCopyItem> items = {Output("a", kMpeg4, "video a"),
                                            Output("b", kMpeg4, big),
                                            Output("c", kMpeg4, "video c")};
    // "a" takes 2 polls at chunk 4; "b" is stopped after 3 of its 10 chunks.
    int polls = 0;
    stop_ = [&polls] { return ++polls > 5; };
    // Polls 1–2 copy "a". Polls 3–5 copy 12 of the 40 bytes of "b" (30%), and poll 6 stops the
    // run. The partial "b" is removed and "c" never starts.
    const PspCopyResult r = Run(items, 4);

    EXPECT_EQ(r.end, PspCopyResult::End::Canceled);
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(ReadFile(mnv() / "M4V00001.MP4"), "video a");
    EXPECT_EQ(ReadFile(mnv() / "M4V00001.THM"), "thumb of a");
    EXPECT_FALSE(fs::exists(mnv() / "M4V00002.MP4"));
    EXPECT_FALSE(fs::exists(mnv() / "M4V00002.THM"));
    EXPECT_FALSE(fs::exists(mnv() / "M4V00003.MP4"));
    ASSERT_GE(texts_.size(), 2u);
    EXPECT_EQ(texts_[texts_.size() - 2], "Copying b.mp4... 30%");
    EXPECT_EQ(texts_.back(), "Copy canceled.");
}

TEST_F(PspCopyTest, NothingOnTheVolumeIsEverOverwritten) {
    fs::create_directories(mnv());
    // Taken names of every kind: a folder, a link to nothing, a file.
    fs::create_directory(mnv() / "M4V00001.MP4");
    // A folder and a link to nothing both count as taken names, so numbering continues at 3. The
    // link is never written through, so its target stays absent.
    fs::create_symlink(dir_.path() / "nowhere", mnv() / "M4V00002.MP4");
    WriteFile(mnv() / "M4V00004.THM", "someone's thumbnail");
    const std::vector<PspCopyItem> items = {Output("a", kMpeg4, "video a"),
                                            Output("b", kMpeg4, "video b")};
    const PspCopyResult r = Run(items);

    EXPECT_TRUE(fs::is_directory(mnv() / "M4V00001.MP4"));
    EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
    EXPECT_EQ(ReadFile(mnv() / "M4V00003.MP4"), "video a");
    EXPECT_EQ(ReadFile(mnv() / "M4V00003.THM"), "thumb of a");
    // "b" goes to 4, whose thumbnail name is taken: the copy stops there.
    EXPECT_EQ(ReadFile(mnv() / "M4V00004.MP4"), "video b");
    EXPECT_EQ(ReadFile(mnv() / "M4V00004.THM"), "someone's thumbnail");
    EXPECT_EQ(r.end, PspCopyResult::End::Failed);
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(texts_.back(), "Copy stopped: b.THM could not be copied (File exists).");
}

// Each case rebuilds the volume, then expects the run to fail before anything lands. Only the
// start of the message is compared, because the error text depends on the system.
TEST_F(PspCopyTest, FailuresStopTheRunAndSaySo) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& volume)> prepare;
        std::vector<PspCopyItem> items;
        std::string source;     // the file named in the failure
        bool volumeMade;
    };
    // A missing output; the MP_ROOT name taken by a file; the volume gone.
    PspCopyItem missing{(out() / "gone.mp4").string(), kMpeg4};
    PspCopyItem ok = Output("a", kH264, "video a");
    std::vector<Case> cases = {
        {"missing output", [](const fs::path&) {}, {missing, ok}, missing.outputPath, true},
        {"MP_ROOT is a file", [](const fs::path& v) { WriteFile(v / "MP_ROOT", "x"); },
         {ok}, ok.outputPath, true},
        {"volume gone", [](const fs::path& v) { fs::remove_all(v); }, {ok}, ok.outputPath,
         false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(volume());
        fs::create_directories(volume());
        texts_.clear();
        c.prepare(volume());
        const PspCopyResult r = Run(c.items);
        EXPECT_EQ(r.end, PspCopyResult::End::Failed);
        EXPECT_EQ(r.copied, 0);
        EXPECT_EQ(r.failedFile, c.source);
        EXPECT_NE(r.failure.error, 0);
        ASSERT_FALSE(texts_.empty());
        EXPECT_EQ(texts_.back().rfind("Copy stopped: " + fs::path(c.source).filename().string() +
                                          " could not be copied (", 0),
                  0u)
            << texts_.back();
        // When the volume is gone, the copy does not create it again.
        EXPECT_EQ(fs::exists(volume()), c.volumeMade);
        EXPECT_FALSE(fs::exists(anv() / "MAQ00001.MP4"));
        EXPECT_FALSE(fs::exists(mnv() / "M4V00001.MP4"));
    }
}

TEST_F(PspCopyTest, NoConvertedFilesCopiesNothing) {
    std::vector<FileListEntry> rows(2);
    rows[0].status = *RowStatusOf("Failed");
    // Lowercase "failed" also reads as failed, so no item is chosen.
    rows[1].status = *RowStatusOf("failed");
    rows[0].record.outputPath = Output("a", kMpeg4, "video a").outputPath;
    const PspCopyResult r = Run(ConvertedFiles(rows, ""));
    EXPECT_EQ(r.copied, 0);
    // With nothing to copy, not even MP_ROOT is created, yet the run still reports completion.
    EXPECT_FALSE(fs::exists(volume() / "MP_ROOT"));
    EXPECT_EQ(texts_, std::vector<std::string>{"Copy completed."});
}

}  // namespace
}  // namespace engine
