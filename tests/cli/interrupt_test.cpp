// Ctrl+C (or a closed terminal, or a kill) at random moments of a
// command-line batch: whatever output a run leaves behind plays, each stop
// ends the program with its signal's status, and a kill leaves nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::TempDir;

namespace {

constexpr std::chrono::seconds kHangGuard{90};

// The seed of the moments; HOSTILE_SEED repeats a failed run's moments.
uint32_t Seed() {
    if (const char* fixed = std::getenv("HOSTILE_SEED")) return static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10));
    return std::random_device{}();
}

std::vector<std::string> Statuses(const std::string& text) {
    std::vector<std::string> statuses;
    for (const cli_test::ResultLine& row : cli_test::ResultLines(text)) statuses.push_back(row.status);
    return statuses;
}

TEST(StopSignals, AtRandomMomentsLeaveOnlyPlayableOutputs) {
    TempDir dir;
    const fs::path first = dir / "first.avi";
    const fs::path second = dir / "second.mkv";
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le"},
                          first));
    // The sound starts before the pictures, so that a stop can land before
    // the first picture.
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                           "sine=frequency=660:sample_rate=48000:duration=1.5", "-vf", "setpts=PTS+0.5/TB",
                           "-c:v", "ffv1", "-c:a", "flac"},
                          second));
    const std::string settings = testing_support::DefaultSettingsFile().string();
    auto runOnce = [&](const char* program, const fs::path& out, const std::vector<std::string>& options,
                       std::optional<std::chrono::milliseconds> interruptAfter, int signalNumber) {
        std::vector<std::string> argv = {program, "-q", "--settings", settings, "-o", out.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(first.string());
        argv.push_back(second.string());
        return testing_support::RunProgramWithin(argv, kHangGuard, interruptAfter, signalNumber);
    };

    // A run left alone gives the length of the span in which to interrupt.
    const auto began = std::chrono::steady_clock::now();
    const testing_support::TimedRun whole = runOnce(PELICAST_CLI, dir / "whole", {"--passes", "2"}, std::nullopt, SIGINT);
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    ASSERT_FALSE(whole.timedOut) << whole.output;
    ASSERT_EQ(whole.status, 0) << whole.output;

    const uint32_t seed = Seed();
    std::cout << "HOSTILE_SEED=" << seed << "\n";
    std::mt19937 random(seed);
    const std::vector<std::vector<std::string>> settingsOfRuns = {
        {"--format", "H264", "--passes", "1"},
        {"--format", "H264", "--passes", "2"},
        {"--format", "MPEG4", "--passes", "1"},
        {"--format", "MPEG4", "--passes", "2"},
    };
    for (int i = 0; i < 8; ++i) {
        const auto& options = settingsOfRuns[random() % settingsOfRuns.size()];
        const std::chrono::milliseconds after(
            std::uniform_int_distribution<int64_t>(0, span.count())(random));
        // Mostly Ctrl+C; now and then the terminal goes or the program is killed.
        const int signalNumber = std::array{SIGINT, SIGINT, SIGTERM, SIGHUP}[random() % 4];
        // The PSP build writes into a subfolder, with a thumbnail beside each file.
        const bool psp = random() % 2 == 1;
        SCOPED_TRACE("HOSTILE_SEED=" + std::to_string(seed) + " run " + std::to_string(i) + ": signal " +
                     std::to_string(signalNumber) + " after " +
                     std::to_string(after.count()) + " ms, " + (psp ? "gannetcast " : "pelicast ") + options[1] +
                     " " + options[3] + " pass(es)");
        const fs::path out = dir / ("run" + std::to_string(i));
        const testing_support::TimedRun run =
            runOnce(psp ? GANNETCAST_CLI : PELICAST_CLI, out, options, after, signalNumber);
        ASSERT_FALSE(run.timedOut) << run.output;
        // Stopped (128 + the signal's number: 130 for Ctrl+C, 143 for
        // SIGTERM, 129 for SIGHUP), done before the signal came (0), or
        // ended by the signal while the program was still being loaded
        // (the same status, but no result lines), before it wrote anything.
        std::vector<fs::path> written;
        if (fs::exists(out))
            for (const auto& entry : fs::recursive_directory_iterator(out))
                if (entry.is_regular_file()) written.push_back(entry.path());
        const bool stopped = !Statuses(run.output).empty();
        EXPECT_TRUE(run.status == 0 || (run.status == 128 + signalNumber && (stopped || written.empty())))
            << "status " << run.status << "\n" << run.output;
        // Every row has a status the help lists, also one that never started.
        for (const std::string& status : Statuses(run.output))
            EXPECT_TRUE(status == "Completed" || status == "Canceled") << "'" << status << "'\n" << run.output;
        for (const fs::path& file : written) {
            std::string messages;
            EXPECT_TRUE(media_probe::DecodesCleanly(file, &messages)) << file << "\n" << messages << "\n" << run.output;
            // A thumbnail goes with its movie.
            if (file.extension() == ".THM") {
                EXPECT_TRUE(fs::exists(fs::path(file).replace_extension(".mp4"))) << file;
            }
        }
    }
}

}  // namespace

namespace {

// Twenty seconds of pictures and sound: no stop can come after its end.
fs::path LongClip(const fs::path& dir) {
    const fs::path clip = dir / "long.ts";
    MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=20", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "mpeg2video", "-q:v", "4", "-c:a", "mp2",
               "-f", "mpegts"},
              clip);
    return clip;
}

// Whether the program has shown the file's progress (it has run a second).
bool Converting(const std::string& text) { return text.find("(1/1)  long.ts  ") != std::string::npos; }

std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (!entry.is_directory()) files.push_back(entry.path());
    return files;
}

struct StopCase {
    const char* name;
    const char* passes;
    int signalNumber;
    int status;       // the program's exit status
    bool outputLeft;  // a shorter, playable movie, named in the result line
};

std::ostream& operator<<(std::ostream& out, const StopCase& c) { return out << c.name; }

class StopDuringAFile : public ::testing::TestWithParam<StopCase> {};

// Each stop signal ends the program with its own status; the result line
// names an output only when one was left.
TEST_P(StopDuringAFile, EndsWithTheSignalsStatusAndATruthfulResultLine) {
    const StopCase& c = GetParam();
    TempDir dir;
    const fs::path clip = LongClip(dir.path());
    const fs::path out = dir / "out";
    const testing_support::SlowRun run = testing_support::RunProgramSlowlyUntil(
        {PELICAST_CLI, "--settings", testing_support::DefaultSettingsFile().string(), "-o", out.string(),
         "--format", "MPEG4", "--passes", c.passes, clip.string()},
        Converting, c.signalNumber, kHangGuard);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_TRUE(run.signalled) << run.output;
    EXPECT_EQ(run.status, c.status) << run.output;
    const std::vector<cli_test::ResultLine> rows = cli_test::ResultLines(run.output);
    ASSERT_EQ(rows.size(), 1u) << run.output;
    EXPECT_EQ(rows[0].status, "Canceled");
    if (c.outputLeft) {
        EXPECT_EQ(rows[0].output, (out / "long.mp4").string());
        std::string messages;
        EXPECT_TRUE(media_probe::DecodesCleanly(out / "long.mp4", &messages)) << messages;
        EXPECT_LT(media_probe::Number(media_probe::Stream(out / "long.mp4", "v:0"), "duration"), 20.0);
    } else {
        EXPECT_EQ(rows[0].output, "") << run.output;
        EXPECT_TRUE(FilesBelow(out).empty()) << FilesBelow(out).front();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringAFile,
                         ::testing::Values(StopCase{"CtrlCInTheOnlyPass", "1", SIGINT, 130, true},
                                           StopCase{"TermInTheOnlyPass", "1", SIGTERM, 143, true},
                                           StopCase{"HangUpInTheOnlyPass", "1", SIGHUP, 129, true},
                                           // The first pass writes no movie: the stop leaves none.
                                           StopCase{"CtrlCInTheFirstOfTwoPasses", "2", SIGINT, 130, false},
                                           StopCase{"TermInTheFirstOfTwoPasses", "2", SIGTERM, 143, false}),
                         [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

struct RunTwiceCase {
    const char* program;
    const char* subfolder;  // where the program writes, below its output folder
};

std::ostream& operator<<(std::ostream& out, const RunTwiceCase& c) { return out << fs::path(c.program).filename(); }

class RunTwice : public ::testing::TestWithParam<RunTwiceCase> {};

// The same file converted twice into one folder, the second run stopped:
// the first run's movie (and thumbnail) stay byte for byte, nothing of the
// second is left beside them, and its result line says so.
TEST_P(RunTwice, AStoppedSecondRunKeepsTheFirstRunsOutput) {
    const RunTwiceCase& c = GetParam();
    TempDir dir;
    const fs::path clip = LongClip(dir.path());
    const fs::path out = dir / "out";
    const std::vector<std::string> argv = {c.program, "--settings", testing_support::DefaultSettingsFile().string(),
                                           "-o", out.string(), "--format", "MPEG4", clip.string()};
    const testing_support::TimedRun first = testing_support::RunProgramWithin(argv, kHangGuard);
    ASSERT_EQ(first.status, 0) << first.output;
    std::map<fs::path, std::string> before;
    for (const fs::path& file : FilesBelow(out)) before[file] = testing_support::ReadFile(file);
    ASSERT_EQ(before.size(), std::string(c.subfolder).empty() ? 1u : 2u);

    const testing_support::SlowRun second = testing_support::RunProgramSlowlyUntil(argv, Converting, SIGINT, kHangGuard);
    ASSERT_FALSE(second.timedOut) << second.output;
    ASSERT_TRUE(second.signalled) << second.output;
    EXPECT_EQ(second.status, 130) << second.output;
    const std::vector<cli_test::ResultLine> rows = cli_test::ResultLines(second.output);
    ASSERT_EQ(rows.size(), 1u) << second.output;
    EXPECT_EQ(rows[0].status, "Canceled: the earlier output was kept");
    EXPECT_EQ(rows[0].output, (out / c.subfolder / "long.mp4").string());
    std::map<fs::path, std::string> after;
    for (const fs::path& file : FilesBelow(out)) after[file] = testing_support::ReadFile(file);
    EXPECT_TRUE(after == before) << "the first run's output changed, or something was left beside it";
    EXPECT_NEAR(media_probe::Number(media_probe::Stream(out / c.subfolder / "long.mp4", "v:0"), "duration"), 20.0,
                0.5);
}

INSTANTIATE_TEST_SUITE_P(Programs, RunTwice,
                         ::testing::Values(RunTwiceCase{PELICAST_CLI, ""}, RunTwiceCase{GANNETCAST_CLI, "100MNV01"}),
                         [](const ::testing::TestParamInfo<RunTwiceCase>& p) {
                             return std::string(p.index == 0 ? "Pelicast" : "Gannetcast");
                         });

// A kill that cannot be caught (or a crash, or a power cut) in the middle
// of a file leaves nothing in the output folder; what it left in the
// temporary folder, the statistics of two passes, the next run removes.
TEST(KillDuringAFile, LeavesNothingInTheOutputFolderAndTheNextRunClearsTheTemporaryFolder) {
    TempDir dir;
    const fs::path clip = LongClip(dir.path());
    // Made before the temporary folder moves.
    const fs::path& shortClip = testing_support::OneSecondClip();
    const std::string settings = testing_support::DefaultSettingsFile().string();
    const fs::path temp = dir / "temp";
    fs::create_directory(temp);
    const char* oldTemp = std::getenv("TMPDIR");
    const std::optional<std::string> restore = oldTemp ? std::optional<std::string>(oldTemp) : std::nullopt;
    setenv("TMPDIR", temp.c_str(), 1);
    for (const char* program : {PELICAST_CLI, GANNETCAST_CLI}) {
        SCOPED_TRACE(program);
        const fs::path out = dir / ("out-" + fs::path(program).filename().string());
        const testing_support::SlowRun run = testing_support::RunProgramSlowlyUntil(
            {program, "--settings", settings, "-o", out.string(), "--passes",
             "2", clip.string()},
            Converting, SIGKILL, kHangGuard);
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_TRUE(run.signalled) << run.output;
        EXPECT_EQ(run.status, 128 + SIGKILL) << run.output;
        EXPECT_TRUE(FilesBelow(out).empty()) << FilesBelow(out).front();
    }
    EXPECT_FALSE(FilesBelow(temp).empty());  // the killed runs' statistics

    const testing_support::TimedRun next = testing_support::RunProgramWithin(
        {PELICAST_CLI, "-q", "--settings", settings, "-o",
         (dir / "next").string(), shortClip.string()},
        kHangGuard);
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(fs::is_empty(temp)) << fs::directory_iterator(temp)->path();
    if (restore) setenv("TMPDIR", restore->c_str(), 1);
    else unsetenv("TMPDIR");
}

// How a program started with the stop signals held back ended.
struct EarlyStop {
    bool timedOut = false;
    bool exited = false;  // by itself, not killed by a signal
    int status = 0;       // its exit status, or the signal that ended it
    std::string output;
};

// Starts `argv` with the stop signals held back (as a parent that holds
// them back starts it) and sends `signalNumber` at once: it waits until the
// program lets it through, as a stop that came before the program could
// catch it, right at its first instruction.
EarlyStop StopAtStart(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      int signalNumber) {
    EarlyStop run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    // Held back from the child's first moment: it is born with this mask.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    const pid_t pid = ::fork();
    if (pid != 0) ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) return run;
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        for (const std::string& e : environment) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ::kill(pid, signalNumber);
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return run;
}

// A stop signal that comes before the program has done anything (here it
// is there at its very first instruction) cancels the batch like any other:
// the status of the signal, every row "Canceled", never the death by the
// signal nor a batch that runs on. A few times each, as the moment a
// program starts in varies.
TEST(StopSignals, AStopAtTheVeryStartCancelsTheBatch) {
    TempDir dir;
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    const fs::path clip = LongClip(dir.path());
    const std::string settings = testing_support::DefaultSettingsFile().string();
    struct Case { const char* program; int signalNumber; };
    const Case cases[] = {
        {PELICAST_CLI, SIGINT}, {PELICAST_CLI, SIGINT}, {PELICAST_CLI, SIGINT}, {GANNETCAST_CLI, SIGINT},
        {GANNETCAST_CLI, SIGINT}, {PELICAST_CLI, SIGTERM}, {GANNETCAST_CLI, SIGHUP},
    };
    int i = 0;
    for (const Case& c : cases) {
        const fs::path out = dir / ("run" + std::to_string(i++));
        SCOPED_TRACE(std::string(c.program) + " signal " + std::to_string(c.signalNumber));
        const EarlyStop run =
            StopAtStart({c.program, "--settings", settings, "-o", out.string(), clip.string()}, {}, c.signalNumber);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_TRUE(run.exited) << "ended by signal " << run.status << "\n" << run.output;
        EXPECT_EQ(run.status, 128 + c.signalNumber) << run.output;
        EXPECT_EQ(Statuses(run.output), std::vector<std::string>{"Canceled"}) << run.output;
        EXPECT_TRUE(FilesBelow(out).empty()) << run.output;
    }
}

// The desktop programs close their window for it: they end by themselves.
TEST(StopSignals, AStopAtTheVeryStartClosesTheWindow) {
    TempDir dir;
    const std::vector<std::string> environment = {
        "HOME=" + dir.path().string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
        "XDG_RUNTIME_DIR=" + dir.path().string(), "QT_QPA_PLATFORM=offscreen"};
    for (const char* program : {PELICAST_APP, GANNETCAST_APP}) {
        SCOPED_TRACE(program);
        const EarlyStop run = StopAtStart({program}, environment, SIGINT);
        ASSERT_FALSE(run.timedOut) << "the window stayed open\n" << run.output;
        EXPECT_TRUE(run.exited) << "ended by signal " << run.status << "\n" << run.output;
    }
}

}  // namespace
