// The list file: what goes in comes back, whatever the paths hold; anything
// damaged reads as damaged.
#include <gtest/gtest.h>

#include <tuple>

#include "batch/row_choice.h"
#include "batch/saved_file_list.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Each path holds something the text form must escape. The second has a tab, a newline, a
// backslash and a carriage return; the third has non-ASCII bytes and a percent sign. The fourth
// has control bytes and the literal text \x41, which must come back as those four characters and
// not be read as an escape.
TEST(SavedFileList, RowsComeBackAsTheyWere) {
    std::vector<FileListEntry> rows = {
        MakeEntry("/videos/plain.avi"),
        MakeEntry("/videos/tab\there/new\nline \\ back\\slash\r.mkv"),
        MakeEntry("/v/\xc3\xa9t\xc3\xa9 100%.mp4"),
        MakeEntry("/v/esc\x1b]0;TITLE\x07 del\x7f x\\x41.avi"),
    };
    rows[0].status = RowStatus::Completed;
    // The output name also holds a tab, and the rows differ in status so that each status is shown
    // to survive.
    rows[1].outputName = "tab\there (2).mp4";
    rows[1].status = RowStatus::Failed;
    rows[2].status = RowStatus::Canceled;
    // Only the third row records an output path and a format, so the other rows show that empty
    // fields survive too.
    rows[2].record.outputPath = "/out/100ANV01/\xc3\xa9t\xc3\xa9 100%.mp4";
    rows[2].record.format = 1;

    testing_support::TempDir dir;
    // The folders on the way do not exist yet, so SaveFileList must create them before it writes.
    const std::filesystem::path file = dir / "config/program/list";  // folders not made yet
    // std::nullopt means no row is being converted, so each status is written as it is.
    ASSERT_TRUE(SaveFileList(file, rows, std::nullopt));
    const LoadedFileList back = LoadFileList(file);
    ASSERT_EQ(back.state, LoadedFileList::State::Read);
    ASSERT_EQ(back.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.rows[i].inputName, rows[i].inputName);
        EXPECT_EQ(back.rows[i].inputFolder, rows[i].inputFolder);
        // InputPathOf joins the folder and the name, so this checks that the split made on reading
        // gives back the same whole path.
        EXPECT_EQ(InputPathOf(back.rows[i]), InputPathOf(rows[i]));
        EXPECT_EQ(back.rows[i].outputName, rows[i].outputName);
        EXPECT_EQ(back.rows[i].status, rows[i].status);
        EXPECT_EQ(back.rows[i].record.outputPath, rows[i].record.outputPath);
        EXPECT_EQ(back.rows[i].record.format, rows[i].record.format);
    }

    // A list written before names a carriage return "\r".
    const std::optional<std::vector<FileListEntry>> earlier =
        ParseFileList("file list 1\nCompleted\t0\t/v/a\\rb.avi\ta.mp4\t\nend 1\n");
    // The text form is the line "file list 1", then one line per row with five tab-separated
    // fields (status, format number, input path, output name, and a last field that is empty
    // here), then "end" with the row count. Here \r is two characters in the file and must read as
    // one carriage-return byte.
    ASSERT_TRUE(earlier);
    EXPECT_EQ(InputPathOf(earlier->front()), "/v/a\rb.avi");

    // The row being converted is written as waiting.
    ASSERT_TRUE(SaveFileList(file, rows, size_t{0}));
    EXPECT_EQ(StatusText(LoadFileList(file).rows[0].status), "");
    // A file that does not exist reads as Missing, which is kept apart from Damaged.
    EXPECT_EQ(LoadFileList(dir / "nothing here").state, LoadedFileList::State::Missing);
}

// Each text breaks one rule, and ParseFileList must then give nothing at all. The count on the end
// line must match the rows, a row needs exactly five fields, the input path must be absolute, the
// output name may not hold "..", and an escape must be a known one with all its hex digits.
TEST(SavedFileList, AnythingDamagedReadsAsDamaged) {
    // Two rows, so the good text ends with "end 2".
    const std::string good = SerializeFileList({MakeEntry("/v/a.avi"), MakeEntry("/v/b.avi")}, std::nullopt);
    ASSERT_TRUE(ParseFileList(good));
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"without its end line", good.substr(0, good.rfind("end "))},
        {"count too high", "file list 1\n\t0\t/v/a.avi\ta.mp4\t\nend 2\n"},
        {"unknown first line", "list 9\n\t0\t/v/a.avi\ta.mp4\t\nend 1\n"},
        {"a field missing", "file list 1\n\t0\t/v/a.avi\ta.mp4\nend 1\n"},
        {"a field too many", "file list 1\n\t0\t/v/a.avi\ta.mp4\t\t\nend 1\n"},
        {"unknown status", "file list 1\nDone\t0\t/v/a.avi\ta.mp4\t\nend 1\n"},
        {"format not a number", "file list 1\n\tx\t/v/a.avi\ta.mp4\t\nend 1\n"},
        {"relative input", "file list 1\n\t0\tv/a.avi\ta.mp4\t\nend 1\n"},
        {"output name leaving the folder", "file list 1\n\t0\t/v/a.avi\t../../a.mp4\t\nend 1\n"},
        {"output name dot dot", "file list 1\n\t0\t/v/a.avi\t..\t\nend 1\n"},
        {"bad escape", "file list 1\n\t0\t/v/a\\q.avi\ta.mp4\t\nend 1\n"},
        {"escape without its digits", "file list 1\n\t0\t/v/a\\x4\ta.mp4\t\nend 1\n"},
        {"escape with no hex digits", "file list 1\n\t0\t/v/a\\xZZ.avi\ta.mp4\t\nend 1\n"},
        {"binary garbage", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)},
    };
    for (const auto& c : cases) EXPECT_FALSE(ParseFileList(c.text)) << c.name;

    testing_support::TempDir dir;
    // On disk, a list cut to 20 bytes loads as Damaged with no rows, not as a shorter list.
    testing_support::WriteFile(dir / "list", good.substr(0, 20));
    const LoadedFileList loaded = LoadFileList(dir / "list");
    EXPECT_EQ(loaded.state, LoadedFileList::State::Damaged);
    EXPECT_TRUE(loaded.rows.empty());
}

// The list the two programs once shared in one folder goes to the program
// whose rows it holds, and only while that program has no list of its own;
// a list that does not tell whose it is stays where it is, unless the
// folder is the program's alone.
TEST(SavedFileList, TheSharedListGoesToTheProgramWhoseRowsItHolds) {
    using settings::DeviceKind;
    // A recorded output path marks a row as the Psp kind's; a status without an output path marks
    // it as the Ipod kind's; an untried row points to neither. A list is taken only when some row
    // points one way and none the other, the file is readable and no own list exists. In the
    // program's own folder, even a list of untried rows goes to either kind.
    FileListEntry psp = MakeEntry("/in/a.avi");  // started by gannetcast: its output path recorded
    psp.status = RowStatus::Completed;
    psp.record.outputPath = "/out/100MNV01/a.mp4";
    psp.record.format = 1;
    FileListEntry ipod = MakeEntry("/in/b.avi");  // tried by pelicast: a status, no output path
    ipod.status = RowStatus::Failed;
    const FileListEntry untried = MakeEntry("/in/c.avi");
    struct Case {
        const char* name;
        std::optional<std::vector<FileListEntry>> shared;  // nothing: a damaged file
        bool ownListThere;
        bool ownFolder;
        bool toPelicast, toGannetcast;
    };
    const Case cases[] = {
        {"gannetcast's rows", std::vector{psp, untried}, false, false, false, true},
        {"pelicast's rows", std::vector{untried, ipod}, false, false, true, false},
        {"rows never tried", std::vector{untried}, false, false, false, false},
        {"an empty list", std::vector<FileListEntry>{}, false, false, false, false},
        {"rows of both", std::vector{psp, ipod}, false, false, false, false},
        {"a damaged list", std::nullopt, false, false, false, false},
        {"a list of its own already", std::vector{psp, ipod}, true, false, false, false},
        {"the program's own folder", std::vector{untried}, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs once per kind, each time in a fresh temporary folder, so what one kind
        // takes cannot affect the other.
        for (const auto& [kind, program, taken] : {std::tuple{DeviceKind::Ipod, "pelicast", c.toPelicast},
                                                   std::tuple{DeviceKind::Psp, "gannetcast", c.toGannetcast}}) {
            SCOPED_TRACE(program);
            testing_support::TempDir dir;
            const std::filesystem::path shared = dir / "filelist.txt";
            // The own list sits next to the settings file, named after the program followed by
            // "-filelist.txt"; the shared list is "filelist.txt" in the same folder.
            const std::filesystem::path own = FileListPathBeside(dir / "settings.ini", program);
            EXPECT_EQ(own, dir / (std::string(program) + "-filelist.txt"));
            if (c.shared) {
                ASSERT_TRUE(SaveFileList(shared, *c.shared, std::nullopt));
            } else {
                // SaveFileList only writes whole lists, so the damaged file is written directly,
                // with a bad row and no end line.
                testing_support::WriteFile(shared, "file list 1\nbroken\n");
            }
            // Kept to show that a list that is not taken over stays byte for byte as it was.
            const std::string sharedText = testing_support::ReadFile(shared);
            if (c.ownListThere) {
                ASSERT_TRUE(SaveFileList(own, {untried}, std::nullopt));
            }
            const std::string ownText = c.ownListThere ? testing_support::ReadFile(own) : std::string();

            // Only the own path is given, and the shared file is expected to be found in the same
            // folder.
            const std::optional<std::filesystem::path> found = SharedListToTakeOver(own, kind, c.ownFolder);
            EXPECT_EQ(found.has_value(), taken);
            if (!found) {
                EXPECT_EQ(testing_support::ReadFile(shared), sharedText);
                EXPECT_EQ(std::filesystem::exists(own), c.ownListThere);
                EXPECT_EQ(c.ownListThere ? testing_support::ReadFile(own) : std::string(), ownText);
                continue;
            }
            EXPECT_EQ(*found, shared);
            // The file is moved rather than rewritten: the shared name is gone, and the own list
            // has exactly the shared bytes.
            ASSERT_TRUE(TakeOverSharedList(*found, own));
            EXPECT_FALSE(std::filesystem::exists(shared));
            EXPECT_EQ(testing_support::ReadFile(own), sharedText);
        }
    }
}

// An own list already in place makes the move fail, and both files keep their contents.
TEST(SavedFileList, TakingOverNeverReplacesAList) {
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "filelist.txt", "shared");
    testing_support::WriteFile(dir / "pelicast-filelist.txt", "own");
    EXPECT_FALSE(TakeOverSharedList(dir / "filelist.txt", dir / "pelicast-filelist.txt"));
    EXPECT_EQ(testing_support::ReadFile(dir / "filelist.txt"), "shared");
    EXPECT_EQ(testing_support::ReadFile(dir / "pelicast-filelist.txt"), "own");
}

}  // namespace

// What is chosen for a row (its tracks, what it says of its file) is kept
// with it; rows without a choice are written in the form every version reads.
TEST(SavedFileList, ARowsChoiceComesBackWithIt) {
    // The subtitle file name holds a tab, an equals sign and a newline, and the title holds an
    // equals sign, so the way choices are kept in a row's options must escape them.
    std::vector<FileListEntry> rows = {MakeEntry("/v/a.mkv"), MakeEntry("/v/b.mkv"), MakeEntry("/v/c.mkv"),
                                       MakeEntry("/v/d.mkv")};
    media::TrackChoice file;
    file.subtitles = media::TrackChoice::Subtitles::File;
    file.subtitleFile = "/subs/odd\tname=x\n.srt";
    media::TrackChoice stream;
    stream.soundTrack = 2;
    stream.subtitles = media::TrackChoice::Subtitles::Stream;
    stream.subtitleTrack = 3;
    media::TrackChoice none;
    none.subtitles = media::TrackChoice::Subtitles::None;
    SetTracks(rows[0], file);
    FactEdits edits;
    edits.title = "A = B";
    // An empty show and season 0 are set explicitly, and they must read back as set.
    edits.show = "";
    edits.season = 0;
    edits.episode = 12;
    SetFacts(rows[0], edits);
    SetTracks(rows[1], stream);
    FactEdits noTags;
    noTags.noTags = true;
    SetFacts(rows[1], noTags);
    // Row 2 only sets its subtitles to None, and row 3 sets nothing, so row 3 must read back as
    // the default TrackChoice and FactEdits.
    SetTracks(rows[2], none);

    testing_support::TempDir dir;
    ASSERT_TRUE(SaveFileList(dir / "list", rows, std::nullopt));
    const LoadedFileList back = LoadFileList(dir / "list");
    ASSERT_EQ(back.state, LoadedFileList::State::Read);
    ASSERT_EQ(back.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TracksOf(back.rows[i]), TracksOf(rows[i]));
        EXPECT_EQ(FactsOf(back.rows[i]), FactsOf(rows[i]));
    }
    EXPECT_EQ(TracksOf(back.rows[0]), file);
    EXPECT_EQ(TracksOf(back.rows[1]), stream);
    EXPECT_EQ(TracksOf(back.rows[2]), none);
    EXPECT_EQ(TracksOf(back.rows[3]), media::TrackChoice{});
    EXPECT_EQ(FactsOf(back.rows[0]).title, "A = B");
    EXPECT_EQ(FactsOf(back.rows[0]).show, "");
    EXPECT_EQ(FactsOf(back.rows[3]), FactEdits{});

    // Going back to the settings' choice leaves nothing behind.
    SetTracks(rows[1], {});
    SetFacts(rows[1], {});
    EXPECT_TRUE(rows[1].options.empty());
}
