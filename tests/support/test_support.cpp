/*
 * Implements the shared test helpers: temporary folders, running child programs by fork and exec
 * with stdout and stderr merged into one pipe, and fixtures made once. The three runners share one
 * path: fork, send the child through RunChild, close the pipe's write end in the parent, read the
 * pipe, then reap the child and turn its wait status into an exit code or 128 plus the signal
 * number. OneSecondClip and DefaultSettingsFile keep function-local static TempDirs, so their
 * files last until the program ends.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why the string's own
    // data is passed; a constructor cannot report failure, so it aborts.
    std::string pattern = (std::filesystem::temp_directory_path() / "pelicast-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

// Uses the error_code overloads throughout, so the destructor never throws even when entries
// vanish or stay unremovable.
TempDir::~TempDir() {
    std::error_code ec;
    // Folders a test made read-only must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

namespace {

// In the forked child: output and errors into the pipe, no input, then the
// program; 127 when it cannot be started.
[[noreturn]] void RunChild(const std::vector<std::string>& argv, const int fds[2]) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    // Input comes from /dev/null so the child cannot wait on the terminal; if the open fails, the
    // inherited input stays.
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    std::vector<char*> args;
    // execvp takes non-const char pointers; the strings in argv outlive the call, and the list
    // must end with nullptr.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    // RunChild never returns, so the child never reaches the parent's code below.
    if (pid == 0) RunChild(argv, fds);
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    // The child is reaped only after its output reached end of file; reading first keeps it from
    // blocking on a full pipe.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output) *output = text;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // For example, a child killed by SIGKILL (9) reports 137.
    return 128 + WTERMSIG(status);
}

TimedRun RunProgramWithin(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                          std::optional<std::chrono::milliseconds> interruptAfter, int interruptSignal) {
    using Clock = std::chrono::steady_clock;
    TimedRun run;
    int fds[2];
    // On pipe or fork failure the run comes back with status -1 and nothing else set.
    if (::pipe(fds) != 0) return run;
    const Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) RunChild(argv, fds);
    ::close(fds[1]);
    const Clock::time_point deadline = start + limit;
    bool interruptPending = interruptAfter.has_value();
    // value_or only keeps interruptAt defined; it is not used while no interrupt is pending.
    const Clock::time_point interruptAt = start + interruptAfter.value_or(limit);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (interruptPending && now >= interruptAt) {
            ::kill(pid, interruptSignal);
            interruptPending = false;
        }
        const Clock::time_point wakeUp = interruptPending ? std::min(deadline, interruptAt) : deadline;
        // Rounded up so poll does not wake a fraction early and spin: 0.4 ms left becomes 1 ms.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now);
        pollfd p{fds[0], POLLIN, 0};
        // A negative wait is clamped to 0, since poll treats -1 as waiting forever.
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
        // A timeout or an interrupted poll goes back to the top to check the clock again.
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // the program (and anything it started) closed its output
        run.output.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // ru_maxrss counts kilobytes, hence the factor 1024.
    run.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    return run;
}

SlowRun RunProgramSlowlyUntil(const std::vector<std::string>& argv, const std::function<bool(const std::string&)>& ready,
                              int signalNumber, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    SlowRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    const Clock::time_point deadline = Clock::now() + limit;
    pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) RunChild(argv, fds);
    ::close(fds[1]);
    // Becomes false once read reports end of file or an error, and then stops all further reads.
    bool open = true;
    // What the program has printed, waiting at most `milliseconds` for it.
    auto read = [&](int milliseconds) {
        pollfd p{fds[0], POLLIN, 0};
        // After the first chunk the wait drops to 0, so the loop only drains what is already
        // buffered.
        while (open && ::poll(&p, 1, milliseconds) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) open = false;
            else run.output.append(buf, static_cast<size_t>(n));
            milliseconds = 0;
        }
    };
    int status = 0;
    bool ended = false;
    // Each round lets the child run for about a millisecond of reading, stops it, sleeps 30 ms,
    // then drains what arrived.
    while (!run.signalled && !ended && Clock::now() < deadline) {
        ::kill(pid, SIGCONT);
        read(1);
        ::kill(pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        read(0);
        if (ready(run.output)) {
            ::kill(pid, signalNumber);
            run.signalled = true;
        }
        // With WNOHANG, waitpid returns the pid only when the child has ended.
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    // After the signal or the deadline the child is resumed and read until end of file; if output
    // is still open at the deadline it is killed.
    if (!ended) {
        ::kill(pid, SIGCONT);
        while (open && Clock::now() < deadline) read(100);
        if (open) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
        }
        ::waitpid(pid, &status, 0);
    }
    // A last drain picks up anything printed between the final reads and the child's end.
    read(0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(fds[0]);
    return run;
}

bool MakeMedia(const std::vector<std::string>& args, const std::filesystem::path& out) {
    // -nostdin keeps ffmpeg from reading input it does not have.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out.string());
    std::string text;
    int rc = RunProgram(argv, &text);
    EXPECT_EQ(rc, 0) << "ffmpeg failed making " << out << ":\n" << text;
    return rc == 0;
}

const std::filesystem::path& OneSecondClip() {
    static const TempDir folder;
    // The lambda runs once, on the first call; the path is returned even when MakeMedia failed,
    // since that failure is already recorded in the test.
    static const std::filesystem::path clip = [] {
        const std::filesystem::path made = folder / "clip.avi";
        MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le"},
                  made);
        return made;
    }();
    return clip;
}

const std::filesystem::path& DefaultSettingsFile() {
    static const TempDir folder;
    static const std::filesystem::path file = [] {
        const std::filesystem::path made = folder / "defaults.ini";
        WriteFile(made, "");
        return made;
    }();
    return file;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    // trunc replaces any earlier content of the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace testing_support
