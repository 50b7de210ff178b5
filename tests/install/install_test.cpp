/*
 * Checks the build as it is installed. A suite fixture runs the cmake install once into a
 * temporary prefix. Each fixture test then inspects the installed files, or runs the installed
 * programs with their home, config and runtime folders under that temporary root. A separate test
 * builds a Debian package with cpack, checks its fields and contents, and runs the programs
 * unpacked from it. The install status and output are kept in static fields, so every test's SetUp
 * can fail with the install log when the one install failed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/install/help_options.h"
#include "tests/support/test_support.h"

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

const char* const kDesktopPrograms[] = {"pelicast", "gannetcast"};
const char* const kIconSizes[] = {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"};

// Splits at '\n' without a trailing empty piece: "a\nb\n" gives {"a", "b"}, while "a\n\nb" keeps
// the empty middle line. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Whole-line equality, so "files: 2" does not match a line "files: 20".
bool HasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : Lines(text))
        if (l == line) return true;
    return false;
}

// One install of the build into a fresh prefix, shared by the tests of a run.
class Installed : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The temporary root lives until TearDownTestSuite,
    // so all tests share one prefix and one home.
    static void SetUpTestSuite() {
        root_ = std::make_unique<TempDir>();
        std::string output;
        installStatus_ = RunProgram({CMAKE_PROGRAM, "--install", BUILD_FOLDER, "--prefix",
                                     Prefix().string()},
                                    &output);
        installOutput_ = output;
    }
    static void TearDownTestSuite() { root_.reset(); }
    // Asserting here stops each test before it touches a prefix that failed to install, and shows
    // the install log.
    void SetUp() override { ASSERT_EQ(installStatus_, 0) << installOutput_; }

    static fs::path Prefix() { return root_->path() / "prefix"; }
    static fs::path Home() { return root_->path() / "home"; }

    // Runs an installed program as a user with an empty home would.
    static int RunInstalled(const std::string& program, const std::vector<std::string>& args,
                            std::string* output) {
        // The runtime folder is created owner-only, as an XDG runtime folder is expected to be.
        fs::create_directories(Home() / "run");
        fs::permissions(Home() / "run", fs::perms::owner_all);
        // Going through env sets the variables only for the child process. The offscreen platform
        // lets the desktop programs start without a display.
        std::vector<std::string> argv = {"env", "QT_QPA_PLATFORM=offscreen",
                                         "HOME=" + Home().string(),
                                         "XDG_CONFIG_HOME=" + (Home() / "config").string(),
                                         "XDG_RUNTIME_DIR=" + (Home() / "run").string(),
                                         (Prefix() / "bin" / program).string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, output);
    }

    static std::unique_ptr<TempDir> root_;
    static int installStatus_;
    static std::string installOutput_;
};

std::unique_ptr<TempDir> Installed::root_;
// Stays -1 until SetUpTestSuite stores the real exit status, so a suite that never installed fails
// in SetUp.
int Installed::installStatus_ = -1;
std::string Installed::installOutput_;

TEST_F(Installed, EveryFileInItsPlaceAndOnlyProgramsInBin) {
    std::set<std::string> inBin;
    for (const auto& entry : fs::directory_iterator(Prefix() / "bin"))
        inBin.insert(entry.path().filename().string());
    // The exact set comparison also catches any extra file installed into bin.
    EXPECT_EQ(inBin, (std::set<std::string>{"gannetcast", "gannetcast-cli", "pelicast", "pelicast-cli"}));

    std::vector<fs::path> expected;
    // Each name is taken as a std::string so it can be joined with "+" below.
    for (const std::string program : kDesktopPrograms) {
        for (const char* page : {"index.html", "settings.html", "troubleshooting.html", "about.html", "style.css"})
            expected.push_back(fs::path("share") / program / "help" / page);
        expected.push_back("share/applications/" + program + ".desktop");
        for (const char* size : kIconSizes)
            expected.push_back(fs::path("share/icons/hicolor") / size / "apps" / (program + ".png"));
        expected.push_back("share/man/man1/" + program + "-cli.1");
    }
    for (const fs::path& file : expected) {
        std::error_code ec;
        EXPECT_GT(fs::file_size(Prefix() / file, ec), 0u) << file;
    }
}

TEST_F(Installed, CommandLineProgramsRunAndTheirPagesListTheirOptions) {
    for (const std::string program : {"pelicast-cli", "gannetcast-cli"}) {
        SCOPED_TRACE(program);
        std::string output;
        EXPECT_EQ(RunInstalled(program, {"--version"}, &output), 0) << output;
        // The version line must match byte for byte, including the trailing newline.
        EXPECT_EQ(output, program + " " + PROJECT_VERSION_TEXT + " (About: v" + ABOUT_VERSION_TEXT + ")\n");

        ASSERT_EQ(RunInstalled(program, {"--help"}, &output), 0) << output;
        const std::set<std::string> inHelp = install_test::OptionsInHelp(output);
        EXPECT_TRUE(inHelp.count("--output") && inHelp.count("--version") && inHelp.count("-q")) << output;
        const std::string page = ReadFile(Prefix() / "share/man/man1" / (program + ".1"));
        // Set equality: the manual page must list exactly the options the help text lists, no more
        // and no fewer.
        EXPECT_EQ(install_test::OptionsInManualPage(page), inHelp);
        // Each heading must stand as a whole line of the page.
        for (const char* section : {".SH KEYS", ".SH EXIT STATUS", ".SH EXAMPLES"})
            EXPECT_TRUE(HasLine(page, section)) << section;
        // The pause key, and that the time left does not count a pause.
        EXPECT_NE(output.find("Ctrl+Z"), std::string::npos) << output;
        EXPECT_NE(output.find("does not count the pause"), std::string::npos) << output;
    }
}

TEST_F(Installed, DesktopProgramsFindTheirHelpUnderThePrefixAndKeepSettingsInTheUserFolder) {
    for (const std::string program : kDesktopPrograms) {
        SCOPED_TRACE(program);
        std::string output;
        EXPECT_EQ(RunInstalled(program, {"--version"}, &output), 0) << output;
        EXPECT_EQ(output, program + " " + PROJECT_VERSION_TEXT + " (About: v" + ABOUT_VERSION_TEXT + ")\n");

        // The prefix is writable, yet the settings stay out of it. Files
        // given as a file manager gives them go into the list; a check
        // writes nothing, neither the list nor the settings nor the output
        // folder.
        fs::create_directories(Home() / "clips");
        testing_support::WriteFile(Home() / "clips/a.avi", "x");
        testing_support::WriteFile(Home() / "clips/b.mkv", "x");
        // The two files are passed as plain arguments, as a file manager would open them.
        ASSERT_EQ(RunInstalled(program,
                               {"--self-check", (Home() / "clips/a.avi").string(), (Home() / "clips/b.mkv").string()},
                               &output),
                  0)
            << output;
        // Both given files must show up in the list the check reports.
        EXPECT_TRUE(HasLine(output, "files: 2")) << output;
        // No program folder under the config home means the check wrote neither a list nor
        // settings. No Documents folder means it did not create a default output folder.
        EXPECT_FALSE(fs::exists(Home() / "config" / program)) << output;
        EXPECT_FALSE(fs::exists(Home() / "Documents")) << output;
        // A stored list is read, and a file given comes after its rows, yet
        // the list stays as it was.
        const fs::path list = Home() / "config" / program / (program + "-filelist.txt");
        // One stored row plus the file given makes the "files: 2" expected below. The row follows
        // the list format: a "file list 1" header, tab-separated fields with an empty first field,
        // then "end 1".
        const std::string stored = "file list 1\n\t0\t" + (Home() / "clips/a.avi").string() + "\ta.mp4\t\nend 1\n";
        fs::create_directories(list.parent_path());
        testing_support::WriteFile(list, stored);
        testing_support::WriteFile(Home() / "clips/c.mp4", "x");
        ASSERT_EQ(RunInstalled(program, {"--self-check", (Home() / "clips/c.mp4").string()}, &output), 0)
            << output;
        EXPECT_TRUE(HasLine(output, "files: 2")) << output;
        // Byte-for-byte equality shows that the check left the stored list unchanged.
        EXPECT_EQ(ReadFile(list), stored);
        EXPECT_FALSE(fs::exists(Home() / "config" / program / "settings.ini"));
        // Help is found under the install prefix, while settings point into the user's config
        // folder.
        EXPECT_TRUE(HasLine(output, "help: " + (Prefix() / "share" / program / "help/index.html").string()))
            << output;
        EXPECT_TRUE(HasLine(output, "settings: " + (Home() / "config" / program / "settings.ini").string()))
            << output;
    }
    // Even though the prefix is writable, no settings file appears beside the programs after
    // either of them has run.
    EXPECT_FALSE(fs::exists(Prefix() / "bin/settings.ini"));
}

// Both programs in one writable folder (a portable copy) keep their lists
// apart. The list they once shared goes to the program whose rows it holds;
// one that does not tell is left alone.
TEST_F(Installed, ProgramsSharingAFolderKeepTheirListsApart) {
    // Copies both programs into one folder, with a help folder beside them. skip_existing keeps
    // the first program's help files when the second program's are copied over them.
    const fs::path folder = root_->path() / "portable";
    fs::create_directories(folder);
    for (const std::string program : kDesktopPrograms) {
        fs::copy_file(Prefix() / "bin" / program, folder / program);
        fs::copy(Prefix() / "share" / program / "help", folder / "help", fs::copy_options::recursive |
                                                                        fs::copy_options::skip_existing);
    }
    // Runs the copied program with --self-check and returns the number on its "files: " line, or
    // -1 when there is no such line. It also expects settings beside the program, which shows the
    // copy runs as a portable copy.
    auto filesSeen = [&](const std::string& program) {
        std::string output;
        const std::vector<std::string> argv = {"env", "QT_QPA_PLATFORM=offscreen", "HOME=" + Home().string(),
                                               "XDG_CONFIG_HOME=" + (Home() / "config").string(),
                                               "XDG_RUNTIME_DIR=" + (Home() / "run").string(),
                                               (folder / program).string(), "--self-check"};
        fs::create_directories(Home() / "run");
        EXPECT_EQ(RunProgram(argv, &output), 0) << output;
        EXPECT_TRUE(HasLine(output, "settings: " + (folder / "settings.ini").string())) << output;
        for (const std::string& line : Lines(output))
            if (line.rfind("files: ", 0) == 0) return std::stoi(line.substr(7));
        return -1;
    };
    // A row each: gannetcast records where a started row's output went,
    // pelicast does not.
    const std::string pspRow = "Completed\t1\t/in/a.avi\ta.mp4\t/out/100MNV01/a.mp4\n";
    const std::string ipodRow = "Completed\t0\t/in/b.avi\tb.mp4\t\n";
    const std::string untried = "\t0\t/in/c.avi\tc.mp4\t\n";
    // Wraps rows in the list format; n is the count written on the "end" line.
    auto list = [](const std::string& rows, int n) { return "file list 1\n" + rows + "end " + std::to_string(n) + "\n"; };

    // A shared list whose rows record output paths belongs to the second desktop program, which
    // reads both rows; the first program reads none.
    testing_support::WriteFile(folder / "filelist.txt", list(pspRow + untried, 2));
    EXPECT_EQ(filesSeen("pelicast"), 0);
    EXPECT_EQ(filesSeen("gannetcast"), 2);
    // A started row with no output path belongs to the first program.
    testing_support::WriteFile(folder / "filelist.txt", list(ipodRow, 1));
    EXPECT_EQ(filesSeen("pelicast"), 1);
    EXPECT_EQ(filesSeen("gannetcast"), 0);
    // A list of untried rows tells neither program apart, so both leave it alone and read nothing.
    testing_support::WriteFile(folder / "filelist.txt", list(untried, 1));
    EXPECT_EQ(filesSeen("pelicast"), 0);
    EXPECT_EQ(filesSeen("gannetcast"), 0);

    // Each reads its own list, whatever the other's holds.
    testing_support::WriteFile(folder / "pelicast-filelist.txt", list(ipodRow + untried, 2));
    testing_support::WriteFile(folder / "gannetcast-filelist.txt", list(pspRow, 1));
    EXPECT_EQ(filesSeen("pelicast"), 2);
    EXPECT_EQ(filesSeen("gannetcast"), 1);
    // The checks changed nothing.
    EXPECT_EQ(ReadFile(folder / "filelist.txt"), list(untried, 1));
    EXPECT_FALSE(fs::exists(folder / "settings.ini"));
}

TEST_F(Installed, MenuEntriesValidateAndNameTheProgram) {
    struct Case {
        const char* program;
        const char* name;
        std::vector<std::string> types;  // some of the types it opens
        bool sound;                      // opens sound files too
    } cases[] = {
        {"pelicast", "Brintavess iPod Video Converter", {"video/x-msvideo", "video/x-matroska", "audio/mpeg"}, true},
        {"gannetcast", "Brintavess PSP Video Converter", {"video/mp4", "video/mpeg", "video/x-ms-wmv"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const fs::path entry = Prefix() / "share/applications" / (std::string(c.program) + ".desktop");
        std::string output;
        // Exit status 0 with empty output means the validator gave no warnings either.
        EXPECT_EQ(RunProgram({"desktop-file-validate", entry.string()}, &output), 0) << output;
        EXPECT_EQ(output, "");
        const std::string text = ReadFile(entry);
        EXPECT_TRUE(HasLine(text, std::string("Name=") + c.name)) << text;
        // "%F" passes any number of local files to the program.
        EXPECT_TRUE(HasLine(text, std::string("Exec=") + c.program + " %F")) << text;
        EXPECT_TRUE(HasLine(text, std::string("Icon=") + c.program)) << text;
        EXPECT_TRUE(HasLine(text, "Categories=AudioVideo;Video;")) << text;
        for (const std::string& type : c.types)
            EXPECT_NE(text.find(type + ";"), std::string::npos) << type;
        // The entry mentions an "audio/" type exactly when the program opens sound files.
        EXPECT_EQ(text.find("audio/") != std::string::npos, c.sound);
    }
}

TEST(Package, DebHoldsTheInstallDependsOnTheLinkedLibrariesAndItsProgramsRun) {
    TempDir dir;
    std::string output;
    ASSERT_EQ(RunProgram({CPACK_PROGRAM, "--config", std::string(BUILD_FOLDER) + "/CPackConfig.cmake",
                          "-G", "DEB", "-B", dir.path().string()},
                         &output),
              0)
        << output;
    fs::path deb;
    // The last .deb found wins. If none is found, the path stays empty and the next assertion
    // fails.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".deb") deb = entry.path();
    // rfind with start 0 is a prefix test: the package name must start with "pelicast_" followed
    // by the version and an underscore.
    ASSERT_EQ(deb.filename().string().rfind("pelicast_" + std::string(PROJECT_VERSION_TEXT) + "_", 0), 0u)
        << output;

    ASSERT_EQ(RunProgram({"dpkg-deb", "--field", deb.string(), "Depends"}, &output), 0) << output;
    // Substring matches, so the checks pass whatever version suffix each dependency name carries.
    for (const char* library : {"libavcodec", "libavformat", "libswscale", "libswresample", "libx264-",
                                "libxvidcore", "libjpeg", "libqt6widgets6", "libqt6dbus6", "libgpod4"})
        EXPECT_NE(output.find(library), std::string::npos) << library << " missing from " << output;

    ASSERT_EQ(RunProgram({"dpkg-deb", "--contents", deb.string()}, &output), 0) << output;
    for (const char* file : {"./usr/bin/pelicast", "./usr/bin/gannetcast-cli",
                             "./usr/share/applications/gannetcast.desktop",
                             "./usr/share/pelicast/help/index.html",
                             "./usr/share/icons/hicolor/48x48/apps/pelicast.png",
                             "./usr/share/man/man1/gannetcast-cli.1"})
        EXPECT_NE(output.find(std::string(" ") + file + "\n"), std::string::npos) << file;

    // Its stripped programs, unpacked, convert a file and find their help.
    const fs::path root = dir / "root";
    ASSERT_EQ(RunProgram({"dpkg-deb", "-x", deb.string(), root.string()}, &output), 0) << output;
    // A one-second 64x48 test picture with a sine tone; -shortest ends the clip with the shorter
    // stream.
    ASSERT_TRUE(testing_support::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1",
                                            "-f", "lavfi", "-i", "sine=duration=1", "-shortest"},
                                           dir / "in.mkv"));
    const std::string home = "HOME=" + (dir / "home").string();
    const std::string config = "XDG_CONFIG_HOME=" + (dir / "config").string();
    EXPECT_EQ(RunProgram({"env", home, config, (root / "usr/bin/gannetcast-cli").string(), "-q", "-o",
                          (dir / "out").string(), (dir / "in.mkv").string()},
                         &output),
              0)
        << output;
    // A line that ends in a Completed status field means the conversion finished.
    EXPECT_NE(output.find("\tCompleted\n"), std::string::npos) << output;
    ASSERT_EQ(RunProgram({"env", home, config, "QT_QPA_PLATFORM=offscreen",
                          "XDG_RUNTIME_DIR=" + dir.path().string(),
                          (root / "usr/bin/gannetcast").string(), "--self-check"},
                         &output),
              0)
        << output;
    // Help is resolved relative to the unpacked tree, not to the build's install prefix.
    EXPECT_TRUE(HasLine(output, "help: " + (root / "usr/share/gannetcast/help/index.html").string())) << output;
}

}  // namespace
