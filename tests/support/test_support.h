// Helpers shared by the test programs.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a program with arguments (no shell) and returns its exit status;
// what it prints goes to `output` when given (stdout and stderr together).
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// How a program run under a time limit ended.
struct TimedRun {
    int status = -1;         // exit status, or 128 + signal number
    bool timedOut = false;   // killed at the limit
    std::string output;      // stdout and stderr together
    uint64_t peakBytes = 0;  // the most memory the program held (its peak resident size)
};

// Runs a program like RunProgram, but kills it (and reports timedOut) when
// it has not ended within `limit`: a hang fails a test instead of stalling
// it. With `interruptAfter`, the program gets `interruptSignal` that long
// after its start (when it is still running).
TimedRun RunProgramWithin(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                          std::optional<std::chrono::milliseconds> interruptAfter = std::nullopt,
                          int interruptSignal = SIGINT);

// Runs a program like RunProgramWithin, but in slow motion: a millisecond
// now and then, stopped (SIGSTOP) in between, so that its clock runs while it
// converts only a little. Once `ready` holds for what it has printed, it gets
// `signalNumber` and runs on at full speed to its end. `signalled` tells
// whether `ready` ever held.
struct SlowRun : TimedRun {
    bool signalled = false;
};
SlowRun RunProgramSlowlyUntil(const std::vector<std::string>& argv, const std::function<bool(const std::string&)>& ready,
                              int signalNumber, std::chrono::milliseconds limit);

// Makes a media fixture with the ffmpeg tool: `args` go between
// "ffmpeg -v error -y" and the output path. Fails the current test (and
// returns false) when ffmpeg is missing or fails.
bool MakeMedia(const std::vector<std::string>& args, const std::filesystem::path& out);

// A second of 160 x 120 pictures at 25 per second and a 440 Hz tone
// (MPEG-4 and 16-bit sound in AVI), made on first use and kept until the
// program ends.
const std::filesystem::path& OneSecondClip();

// An empty settings file (every setting at its default) to name with
// --settings, made on first use and kept until the program ends.
const std::filesystem::path& DefaultSettingsFile();

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace testing_support
