// The command-line programs never lose a file and say why a file failed:
// outputs never land on inputs, inputs that could stall are refused, a
// failed file leaves nothing, odd names keep the result lines whole, and
// -o creates no other folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "cli/result_line.h"
#include "batch/escaped_name.h"
#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/ipod_stand_in.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using cli_test::ResultLines;
using testing_support::MakeMedia;
using testing_support::TempDir;

namespace {

// Longer than any of these runs takes, even under the sanitizers: a program
// still running then is taken as hung (a stalled input).
constexpr std::chrono::seconds kHangGuard{90};

std::string ProgramPath(const std::string& name) { return name == "pelicast" ? PELICAST_CLI : GANNETCAST_CLI; }

// Every regular file below `folder`, hidden ones included.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

class FileSafety : public ::testing::Test {
public:
    // A second of pictures and sound, made once.
    static inline fs::path clip;

protected:
    static void SetUpTestSuite() { clip = testing_support::OneSecondClip(); }

    testing_support::TimedRun Run(const std::string& program, std::vector<std::string> args) {
        std::vector<std::string> argv = {ProgramPath(program), "-q", "--settings",
                                         testing_support::DefaultSettingsFile().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProgramWithin(argv, kHangGuard);
    }

    TempDir dir_;
};

struct FailureCase {
    const char* name;
    const char* program;
    std::vector<std::string> options;
    // Makes the input in `dir` (the output folder is `dir`/out); returns its path.
    std::function<fs::path(const fs::path& dir)> input;
    // The reason printed for it; "<out>" stands for the output folder.
    std::string reason;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }

fs::path Pipe(const fs::path& dir) {
    const fs::path fifo = dir / "live.ts";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
}

// A second of H.264 pictures and AAC sound in MP4, as bytes.
std::string H264Mp4(const fs::path& dir) {
    MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
               "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
              dir / "h264.mp4");
    return testing_support::ReadFile(dir / "h264.mp4");
}

fs::path UndecodablePictures(const fs::path& dir) {
    std::string bytes = H264Mp4(dir);
    const size_t config = bytes.find("avcC");
    bytes[config + 8] = static_cast<char>(0xFC);  // unit lengths of one byte
    testing_support::WriteFile(dir / "undecodable.mp4", bytes);
    return dir / "undecodable.mp4";
}

const std::vector<FailureCase>& FailureCases() {
    static const std::vector<FailureCase> cases = {
        // Nothing ever writes into the pipe: without the refusal, the
        // opening (or the reopening for the second pass) waits for ever.
        {"NamedPipe", "pelicast", {"--passes", "2"}, Pipe, "a named pipe, not a regular file"},
        {"LinkToANamedPipe", "gannetcast", {"--passes", "2"},
         [](const fs::path& dir) {
             fs::create_symlink(Pipe(dir), dir / "link.mkv");
             return dir / "link.mkv";
         },
         "a named pipe, not a regular file"},
        {"Socket", "pelicast", {},
         [](const fs::path& dir) {
             const fs::path path = dir / "socket.avi";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             path.string().copy(address.sun_path, sizeof address.sun_path - 1);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);  // the socket stays in the folder
             return path;
         },
         "a socket, not a regular file"},
        {"Device", "pelicast", {}, [](const fs::path&) { return fs::path("/dev/zero"); },
         "a device, not a regular file"},
        {"Missing", "pelicast", {}, [](const fs::path& dir) { return dir / "gone.avi"; },
         "No such file or directory"},
        {"NoMedia", "pelicast", {},
         [](const fs::path& dir) {
             testing_support::WriteFile(dir / "list.mkv", std::string(4000, 'x'));
             return dir / "list.mkv";
         },
         "not a media file"},
        {"NameTakenByAFolder", "pelicast", {},
         [](const fs::path& dir) {
             fs::create_directories(dir / "out" / "clip.mp4");
             fs::copy_file(FileSafety::clip, dir / "clip.avi");
             return dir / "clip.avi";
         },
         "cannot write <out>/clip.mp4: Is a directory"},
        // A picture stream of which not one picture decodes (its units'
        // lengths read as one byte where they are four): no movie of the
        // sound alone passes for a conversion, with one pass or two.
        {"PicturesThatCannotBeDecoded", "pelicast", {}, UndecodablePictures, "the pictures could not be decoded"},
        {"PicturesThatCannotBeDecodedForThePsp", "gannetcast", {}, UndecodablePictures,
         "the pictures could not be decoded"},
        {"PicturesThatCannotBeDecodedInTwoPasses", "pelicast", {"--passes", "2", "--format", "H264"},
         UndecodablePictures, "the pictures could not be decoded"},
        // Damaged headers are named as such, not as the system's errors.
        {"HeadersCutShort", "pelicast", {},
         [](const fs::path& dir) {
             MakeMedia({"-i", FileSafety::clip.string(), "-c", "copy"}, dir / "whole.mkv");
             testing_support::WriteFile(dir / "cut.mkv", testing_support::ReadFile(dir / "whole.mkv").substr(0, 200));
             return dir / "cut.mkv";
         },
         "damaged: its headers are cut short or cannot be read"},
        {"HeadersWithImpossibleSizes", "pelicast", {},
         [](const fs::path& dir) {
             std::string bytes = H264Mp4(dir);
             const size_t chunks = bytes.find("stco");  // its entry count, far beyond the file
             bytes.replace(chunks + 8, 4, "\x3f\xff\xff\xf0");
             testing_support::WriteFile(dir / "impossible.mp4", bytes);
             return dir / "impossible.mp4";
         },
         "damaged: its headers give impossible sizes"},
        // A sound stream that holds not one sample: the PSP takes no movie
        // without a sound track.
        {"PspFileWithoutSound", "gannetcast", {},
         [](const fs::path& dir) {
             MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=1", "-af", "atrim=end_sample=0", "-c:v", "mpeg4", "-c:a", "pcm_s16le"},
                       dir / "mute.mkv");
             return dir / "mute.mkv";
         },
         "the PSP needs pictures and sound, and no sound could be encoded"},
    };
    return cases;
}

class FailedFile : public FileSafety, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedFile, EndsAtOnceSaysWhyAndLeavesNothing) {
    const FailureCase& c = GetParam();
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const fs::path input = c.input(dir_.path());
    std::vector<std::string> args = {"-o", out.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(input.string());
    const testing_support::TimedRun run = Run(c.program, args);

    ASSERT_FALSE(run.timedOut) << "still running after " << kHangGuard.count() << " s:\n" << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    const auto rows = ResultLines(run.output);
    ASSERT_EQ(rows.size(), 1u) << run.output;
    EXPECT_EQ(rows[0].status, "Failed");
    std::string reason = c.reason;
    if (size_t at = reason.find("<out>"); at != std::string::npos) reason.replace(at, 5, out.string());
    EXPECT_NE(run.output.find(input.string() + ": " + reason + "\n"), std::string::npos) << run.output;
    EXPECT_TRUE(FilesBelow(out).empty()) << FilesBelow(out).front();
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedFile, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// Bad usage: the program says why and ends with 2 at once, converting
// nothing and making no folder; an empty name or a settings file that is
// none never ends it another way.
struct UsageCase {
    const char* name;
    const char* program;
    // The arguments after the program's own -q and --settings; "<in>" is a
    // good input, "<out>" the output folder, "<dir>" the test's folder.
    std::vector<std::string> args;
    std::string message;  // what it prints, "<dir>" standing for the folder
};

std::ostream& operator<<(std::ostream& out, const UsageCase& c) { return out << c.name; }

const char* kSizeRefusal = "Resolution must be between 16x16 and 720x480";

const std::vector<UsageCase>& UsageCases() {
    static const std::vector<UsageCase> cases = {
        {"EmptyInput", "pelicast", {""}, "an empty argument names no file"},
        {"EmptyInputAmongOthers", "gannetcast", {"-o", "<out>", "<in>", ""}, "an empty argument names no file"},
        {"EmptyOutputFolder", "pelicast", {"-o", "", "<in>"}, "-o needs a name, not an empty one"},
        {"EmptyOutputFolderJoined", "gannetcast", {"--output=", "<in>"}, "--output needs a name, not an empty one"},
        {"EmptySettings", "pelicast", {"--settings", "", "-o", "<out>", "<in>"},
         "--settings needs a name, not an empty one"},
        {"EmptyCopyToPsp", "gannetcast", {"-o", "<out>", "--copy-to-psp", "", "<in>"},
         "--copy-to-psp needs a name, not an empty one"},
        {"MissingSettings", "pelicast", {"--settings", "<dir>/gone.ini", "-o", "<out>", "<in>"},
         "--settings: <dir>/gone.ini: No such file or directory"},
        {"SettingsFolder", "pelicast", {"--settings", "<dir>", "-o", "<out>", "<in>"},
         "--settings: <dir>: a folder, not a settings file"},
        // Nothing ever writes into the pipe: reading it would wait for ever.
        {"SettingsPipe", "gannetcast", {"--settings", "<dir>/pipe.ini", "-o", "<out>", "<in>"},
         "--settings: <dir>/pipe.ini: not a regular file"},
        // Reading it would never end.
        {"SettingsDevice", "pelicast", {"--settings", "/dev/zero", "-o", "<out>", "<in>"},
         "--settings: /dev/zero: not a regular file"},
        {"SettingsTooLarge", "pelicast", {"--settings", "<dir>/huge.ini", "-o", "<out>", "<in>"},
         "--settings: <dir>/huge.ini: larger than a settings file can be (1 MiB)"},
        {"SizeTooLarge", "pelicast", {"--size", "99999x99999", "-o", "<out>", "<in>"}, kSizeRefusal},
        {"SizeTooSmall", "gannetcast", {"--size", "2x2", "-o", "<out>", "<in>"}, kSizeRefusal},
        {"SizeRaisedButStillTooSmall", "pelicast", {"--size", "7x3", "-o", "<out>", "<in>"}, kSizeRefusal},
    };
    return cases;
}

class BadUsage : public FileSafety, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BadUsage, SaysWhyEndsWithTwoAndConvertsNothing) {
    const UsageCase& c = GetParam();
    ASSERT_EQ(::mkfifo((dir_ / "pipe.ini").c_str(), 0600), 0);
    testing_support::WriteFile(dir_ / "huge.ini", std::string((1 << 20) + 1, '\n'));
    auto placed = [&](std::string text) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<in>", clip.string()},
                                          {"<out>", (dir_ / "out").string()},
                                          {"<dir>", dir_.path().string()}})
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, mark.size(), value);
        return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(placed(arg));
    const testing_support::TimedRun run = Run(c.program, args);

    ASSERT_FALSE(run.timedOut) << "still running after " << kHangGuard.count() << " s:\n" << run.output;
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(std::string(c.program) + "-cli: " + placed(c.message) + "\n"), std::string::npos)
        << run.output;
    EXPECT_TRUE(ResultLines(run.output).empty()) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

INSTANTIATE_TEST_SUITE_P(Arguments, BadUsage, ::testing::ValuesIn(UsageCases()),
                         [](const ::testing::TestParamInfo<UsageCase>& p) { return std::string(p.param.name); });

// "-o . a.mkv a.mp4": a.mkv's output would be the other input. Both convert,
// and a.mp4 keeps its bytes, however the batch names it.
TEST_F(FileSafety, AnOutputNeverReplacesAnInputOfTheBatch) {
    fs::create_directories(dir_ / "in");
    fs::copy_file(clip, dir_ / "a.mkv");
    fs::copy_file(clip, dir_ / "a.mp4");
    fs::create_hard_link(dir_ / "a.mp4", dir_ / "in" / "b.avi");
    fs::create_symlink(dir_ / "a.mp4", dir_ / "in" / "c.avi");
    const std::string before = testing_support::ReadFile(dir_ / "a.mp4");
    for (const char* program : {"pelicast", "gannetcast"}) {
        SCOPED_TRACE(program);
        const bool psp = std::string(program) == "gannetcast";
        // The PSP build writes into a subfolder: the input is put there.
        const fs::path out = psp ? dir_ / "psp" : dir_.path();
        const fs::path folder = psp ? out / "100MNV01" : out;
        fs::create_directories(folder);
        if (psp) fs::create_hard_link(dir_ / "a.mp4", folder / "a.mp4");
        const testing_support::TimedRun run =
            Run(program, {"-o", out.string(), "--format", "MPEG4", (dir_ / "a.mkv").string(),
                          // the same file again: another spelling, a hard link and a symbolic link
                          (folder / ".." / folder.filename() / "a.mp4").string(), (dir_ / "in" / "b.avi").string(),
                          (dir_ / "in" / "c.avi").string()});
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        const auto rows = ResultLines(run.output);
        ASSERT_EQ(rows.size(), 4u) << run.output;
        for (const auto& row : rows) {
            EXPECT_EQ(row.status, "Completed") << run.output;
            EXPECT_NE(fs::path(row.output).filename(), "a.mp4") << run.output;
            EXPECT_TRUE(media_probe::DecodesCleanly(row.output)) << row.output;
        }
        EXPECT_EQ(testing_support::ReadFile(dir_ / "a.mp4"), before);
    }
}

// A symbolic link at the output's name is replaced itself, not the file it
// points to.
TEST_F(FileSafety, ALinkAtTheOutputsNameIsReplacedNotItsTarget) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    testing_support::WriteFile(dir_ / "precious.mp4", "precious");
    fs::create_symlink(dir_ / "precious.mp4", out / "clip.mp4");
    ASSERT_EQ(Run("pelicast", {"-o", out.string(), clip.string()}).status, 0);
    EXPECT_EQ(testing_support::ReadFile(dir_ / "precious.mp4"), "precious");
    EXPECT_FALSE(fs::is_symlink(out / "clip.mp4"));
    EXPECT_TRUE(media_probe::DecodesCleanly(out / "clip.mp4"));
    EXPECT_EQ(FilesBelow(out).size(), 1u);
}

TEST_F(FileSafety, ResultLinesEscapeTabsNewlinesAndBackslashes) {
    const fs::path odd = dir_ / "tab\there\nnew\\line.avi";
    fs::copy_file(clip, odd);
    const fs::path missing = dir_ / "gone\n.avi";
    const fs::path out = dir_ / "out";
    const testing_support::TimedRun run = Run("pelicast", {"-o", out.string(), odd.string(), missing.string()});
    const std::string oddOut = (out / "tab\there\nnew\\line.mp4").string();
    EXPECT_NE(run.output.find(dir_.path().string() + "/tab\\there\\nnew\\\\line.avi\t" + out.string() +
                              "/tab\\there\\nnew\\\\line.mp4\tCompleted\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(dir_.path().string() + "/gone\\n.avi: No such file or directory\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(ResultLines(run.output).size(), 2u) << run.output;
    EXPECT_TRUE(media_probe::DecodesCleanly(oddOut));
}

// A file named to set the terminal's title, or to clear the screen, reaches
// no terminal as it is: the result lines, the reasons, the progress and the
// lines of the copy to the player carry its control characters as \xHH.
TEST_F(FileSafety, ControlCharactersInNamesNeverReachTheTerminal) {
    const fs::path odd = dir_ / "esc\x1b]0;TITLE\x07x.avi";
    fs::copy_file(clip, odd);
    const fs::path missing = dir_ / "gone\x1b[2J\r.avi";
    const fs::path ipod = dir_ / "ipod";
    ASSERT_TRUE(testing_support::MakeStandInIpod(ipod));
    const fs::path stick = dir_ / "stick";
    fs::create_directories(stick);
    const struct {
        const char* program;
        std::vector<std::string> step;  // the copy to the player after the batch
        const char* stepLine;           // its status line for the odd file
    } cases[] = {
        {"pelicast", {"--copy-to-ipod", ipod.string()}, "Adding esc\\x1B]0;TITLE\\x07x.mp4 to the iPod..."},
        {"gannetcast", {"--copy-to-psp", stick.string()}, "Copying esc\\x1B]0;TITLE\\x07x.mp4..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const fs::path out = dir_ / (std::string("out-") + c.program);
        // Not quiet: the progress lines too.
        std::vector<std::string> argv = {ProgramPath(c.program), "--settings",
                                         testing_support::DefaultSettingsFile().string(), "-o", out.string()};
        argv.insert(argv.end(), c.step.begin(), c.step.end());
        argv.push_back(odd.string());
        argv.push_back(missing.string());
        const testing_support::TimedRun run = testing_support::RunProgramWithin(argv, kHangGuard);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 1) << run.output;  // the missing file
        for (char ch : run.output) {
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || ch == '\n' || ch == '\t')
                << "byte " << int(byte) << " in:\n" << run.output;
            if ((byte < 0x20 && ch != '\n' && ch != '\t') || byte == 0x7F) break;
        }
        const std::string escapedOdd = dir_.path().string() + "/esc\\x1B]0;TITLE\\x07x.avi";
        EXPECT_NE(run.output.find(escapedOdd + "\t"), std::string::npos) << run.output;           // result line
        EXPECT_NE(run.output.find("  esc\\x1B]0;TITLE\\x07x.avi  "), std::string::npos) << run.output;  // progress
        EXPECT_NE(run.output.find(dir_.path().string() + "/gone\\x1B[2J\\x0D.avi: No such file or directory\n"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(c.stepLine), std::string::npos) << run.output;
    }
}

TEST(ResultLine, EscapesWhatWouldSplitOrWidenIt) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain name.avi", "plain name.avi"},
        {"a\tb", "a\\tb"},
        {"a\nb", "a\\nb"},
        {"a\\tb", "a\\\\tb"},  // a backslash and a t stay two characters
        {"\\\n\t", "\\\\\\n\\t"},
        // Nothing that moves the cursor or sets the terminal's state.
        {"esc\x1b]0;TITLE\x07x.mkv", "esc\\x1B]0;TITLE\\x07x.mkv"},
        {"cr\rline", "cr\\x0Dline"},
        {"del\x7f", "del\\x7F"},
        {"\x01\x1f", "\\x01\\x1F"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8 as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::EscapedName(c.in), c.out) << c.in;
        EXPECT_EQ(engine::UnescapedName(c.out), c.in) << c.out;  // as the saved list reads it back
    }
    EXPECT_EQ(cli::ResultLine("in\tx", "out\ny", "Failed"), "in\\tx\tout\\ny\tFailed");
}

// With -o, the folder of the settings (~/Documents/My iPod Video, or the
// PSP one) is neither used nor made.
TEST_F(FileSafety, AnOutputFolderOptionMakesNoOtherFolder) {
    const fs::path home = dir_ / "home";
    fs::create_directories(home);
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    for (const char* program : {"pelicast", "gannetcast"}) {
        const testing_support::TimedRun run = Run(program, {"-o", (dir_ / "out").string(), clip.string()});
        EXPECT_EQ(run.status, 0) << program << "\n" << run.output;
    }
    for (const auto& [name, value] : saved) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_EQ(FilesBelow(dir_ / "out").size(), 3u);  // clip.mp4, and the PSP's movie and thumbnail
}

}  // namespace
