// Files written under a hidden name and given their own only when finished,
// and the names folders give the list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "batch/folder_files.h"
#include "convert/staged_file.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Sorted names of everything in a folder, hidden ones included, so that any staged file left
// behind shows up when folders are compared.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A single write call that must take every byte, so a short write fails the test.
void WriteAll(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

// Dropping a StagedFile without Save must leave the folder and the old file as they were. Save
// either replaces a file already at the name or creates a new one.
TEST(StagedFile, TakesItsNameOnlyWhenSavedAndLeavesNothingOtherwise) {
    testing_support::TempDir dir;
    const fs::path target = dir / "movie.mp4";
    testing_support::WriteFile(target, "the old movie");
    {
        StagedFile file;
        ASSERT_TRUE(file.Create(target.string()).ok());
        WriteAll(file.Descriptor(), "half a movie");
        // While it is written it has no name: a kill now would leave nothing.
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"movie.mp4"});
        EXPECT_EQ(file.path(), "");
        EXPECT_EQ(testing_support::ReadFile(target), "the old movie");
    }  // let go unsaved
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"movie.mp4"});
    EXPECT_EQ(testing_support::ReadFile(target), "the old movie");

    // Over the old file, and under a name not taken yet.
    for (const char* name : {"movie.mp4", "new.mp4"}) {
        StagedFile file;
        ASSERT_TRUE(file.Create((dir / name).string()).ok());
        WriteAll(file.Descriptor(), std::string("the new ") + name);
        ASSERT_TRUE(file.Save((dir / name).string()).ok());
        EXPECT_EQ(testing_support::ReadFile(dir / name), std::string("the new ") + name);
    }
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"movie.mp4", "new.mp4"}));
}

// Saved with Existing::Keep, a file never takes a name that is taken: the
// file, or the link, there stays as it was and nothing else is left.
TEST(StagedFile, KeptNamesAreNeverTakenOver) {
    const struct {
        const char* name;
        const char* earlier;  // what has the name; null: nothing, a link when it starts with '>'
        bool saved;
    } cases[] = {
        {"free", nullptr, true},
        {"file", "the earlier movie", false},
        {"link", ">elsewhere", false},
        {"dangling link", ">missing", false},
    };
    // A leading '>' marks a link, so c.earlier + 1 is the link's target. "missing" is never
    // created, so that link dangles. "elsewhere" is written in every case to show that a link's
    // target is never touched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const fs::path target = dir / "movie.mp4";
        testing_support::WriteFile(dir / "elsewhere", "elsewhere");
        if (c.earlier != nullptr && c.earlier[0] == '>') fs::create_symlink(dir / (c.earlier + 1), target);
        else if (c.earlier != nullptr) testing_support::WriteFile(target, c.earlier);
        const std::vector<std::string> before = Entries(dir.path());

        StagedFile file;
        ASSERT_TRUE(file.Create(target.string()).ok());
        WriteAll(file.Descriptor(), "a stopped movie");
        // With Keep, any taken name fails with EEXIST, even one held by a dangling link. created()
        // is false after Save whether it worked or not, and the folder must gain nothing.
        const media::Result saved = file.Save(target.string(), StagedFile::Existing::Keep);
        EXPECT_EQ(saved.ok(), c.saved);
        EXPECT_FALSE(file.created());
        if (c.saved) {
            EXPECT_EQ(testing_support::ReadFile(target), "a stopped movie");
            continue;
        }
        EXPECT_EQ(saved.error, EEXIST);
        EXPECT_EQ(Entries(dir.path()), before);
        EXPECT_EQ(testing_support::ReadFile(dir / "elsewhere"), "elsewhere");
        if (c.earlier[0] == '>') {
            EXPECT_EQ(fs::read_symlink(target), dir / (c.earlier + 1));
        } else {
            EXPECT_EQ(testing_support::ReadFile(target), c.earlier);
        }
    }
}

// Without Keep, a link at the name is replaced by the file itself, and the file it pointed to
// keeps its bytes.
TEST(StagedFile, ALinkAtTheNameIsReplacedNotWhatItPointsTo) {
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "precious", "precious");
    fs::create_symlink(dir / "precious", dir / "movie.mp4");
    StagedFile file;
    ASSERT_TRUE(file.Create((dir / "movie.mp4").string()).ok());
    WriteAll(file.Descriptor(), "movie");
    ASSERT_TRUE(file.Save((dir / "movie.mp4").string()).ok());
    EXPECT_EQ(testing_support::ReadFile(dir / "precious"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "movie.mp4"));
    EXPECT_EQ(testing_support::ReadFile(dir / "movie.mp4"), "movie");
}

// Create must find out whether the name can be taken before any bytes are written. Each target
// fails with its own errno, for example the 260-byte name with ENAMETOOLONG, and nothing is left
// in the folder.
TEST(StagedFile, RefusesWhatCouldNotTakeTheNameBeforeAnyWork) {
    testing_support::TempDir dir;
    fs::create_directory(dir / "taken.mp4");
    testing_support::WriteFile(dir / "file", "");
    const struct {
        fs::path target;
        int error;
    } cases[] = {
        {dir / "taken.mp4", EISDIR},
        {dir / (std::string(256, 'n') + ".mp4"), ENAMETOOLONG},
        {dir / "missing" / "a.mp4", ENOENT},
        {dir / "file" / "a.mp4", ENOTDIR},
    };
    for (const auto& c : cases) {
        StagedFile file;
        EXPECT_EQ(file.Create(c.target.string()).error, c.error) << c.target;
        EXPECT_FALSE(file.created());
    }
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"file", "taken.mp4"}));
}

TEST(StagedFile, HiddenNameFitsTheFolderAndCutsNoCharacter) {
    // The hidden name is a dot, the name, a dot and the suffix; when there is room, the whole name
    // is kept, extension included.
    EXPECT_EQ(HiddenNameFor("a.mp4", "XyZ123", 255), ".a.mp4.XyZ123");
    // 2 dots and 6 letters leave 8 bytes of a 16-byte limit: "é" (2 bytes)
    // fits whole after 6 letters, not after 7.
    EXPECT_EQ(HiddenNameFor("abcdefé.mp4", "XyZ123", 16), ".abcdefé.XyZ123");
    // Cutting keeps the start of the name, so ".mp4" is lost. Keeping "é" here would need 9 bytes
    // where only 8 are left, so it is dropped whole rather than split.
    EXPECT_EQ(HiddenNameFor("abcdefgé.mp4", "XyZ123", 16), ".abcdefg.XyZ123");
    // With 8 bytes taken by the dots and the suffix, a 255-byte name is cut to 247 bytes, so the
    // result fills the limit exactly.
    EXPECT_EQ(HiddenNameFor(std::string(255, 'n'), "XyZ123", 255).size(), 255u);
}

// Numbers compare by value and letters compare without case, while names that differ only in case
// put the upper-case one first. Each pair is checked both ways, so the order is strict.
TEST(FolderFiles, SortedAsAFileManagerShowsThem) {
    const struct {
        const char* a;
        const char* b;
    } before[] = {
        {"ep2.mkv", "ep10.mkv"}, {"Ep1.mkv", "ep2.mkv"}, {"clip 9.avi", "clip 10.avi"},
        {"a.avi", "B.avi"},      {"x1y2", "x1y10"},      {"Same.avi", "same.avi"},
    };
    for (const auto& c : before) {
        EXPECT_TRUE(NaturalLess(c.a, c.b)) << c.a << " < " << c.b;
        EXPECT_FALSE(NaturalLess(c.b, c.a)) << c.b << " < " << c.a;
    }

    // FolderFiles returns the full paths of the plain files in that order. It leaves out the
    // hidden file and the ep0 folder, and a missing folder gives an empty list.
    testing_support::TempDir dir;
    for (const char* name : {"ep10.mkv", "ep2.mkv", "Ep1.mkv", ".hidden.mkv", "ep3.mkv"})
        testing_support::WriteFile(dir / name, "");
    fs::create_directory(dir / "ep0");
    EXPECT_EQ(FolderFiles(dir.path().string()),
              (std::vector<std::string>{(dir / "Ep1.mkv").string(), (dir / "ep2.mkv").string(),
                                        (dir / "ep3.mkv").string(), (dir / "ep10.mkv").string()}));
    EXPECT_TRUE(FolderFiles((dir / "missing").string()).empty());
}

}  // namespace
