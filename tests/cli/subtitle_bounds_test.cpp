// Subtitles that would cost without bound (a line of megabytes, a scale of
// 100,000 %, a hundred thousand lines at once) burnt into a three-second
// clip through the command-line program: each conversion completes with
// its peak memory under what one conversion is planned with when several
// run at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "batch/batch_jobs.h"
#include "subtitles/event_bounds.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Longer than any of these conversions takes, even under the sanitizers: a
// conversion still running then is stopped and fails its test.
constexpr auto kHangLimit = std::chrono::seconds(100);

struct Measured {
    int status = -1;
    bool timedOut = false;
    uint64_t peakBytes = 0;  // the most memory the program held at once
    std::string output;
};

// Runs a program, what it prints going to `log`, and measures its peak memory.
Measured RunMeasured(const std::vector<std::string>& argv, const fs::path& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    Measured m;
    if (pid < 0) return m;
    rusage usage{};
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + kHangLimit;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid, SIGKILL);
            m.timedOut = true;
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    m.output = ReadFile(log);
    return m;
}

class SubtitleBounds : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    static inline fs::path grey;

    static void SetUpTestSuite() {
        dir = new TempDir;
        setenv("HOME", dir->path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir->path() / "config").c_str(), 1);
        grey = *dir / "grey.mkv";
        MakeMedia({"-f", "lavfi", "-i", "color=c=gray:size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "mpeg4", "-c:a", "pcm_s16le"},
                  grey);
    }

    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // The clip with `subtitles` (a SubRip or ASS text, as `format` says)
    // as its subtitle stream, burnt in by pelicast-cli; the run, measured.
    // The stream is copied, not decoded: the ffmpeg tool's own decoding of
    // such subtitles takes minutes.
    static Measured Burn(const std::string& name, const std::string& subtitles, const std::string& format) {
        const fs::path text = *dir / (name + "." + format);
        WriteFile(text, subtitles);
        const fs::path input = *dir / (name + ".mkv");
        if (!MakeMedia({"-i", grey.string(), "-i", text.string(), "-map", "0", "-map", "1", "-c:v", "copy", "-c:a",
                        "copy", "-c:s", "copy"},
                       input))
            return {};
        fs::remove(text);
        return RunMeasured({PELICAST_CLI, "--settings", testing_support::DefaultSettingsFile().string(), "-o",
                            (*dir / "out").string(), "--encoder-threads", "1", "--subtitles", "burn",
                            input.string()},
                           *dir / (name + ".log"));
    }

    static void ExpectBounded(const Measured& m, const std::string& name) {
        EXPECT_FALSE(m.timedOut) << name;
        EXPECT_EQ(m.status, 0) << name << "\n" << m.output;
#ifndef PELICAST_UNDER_SANITIZER
        EXPECT_LT(m.peakBytes, engine::kPeakBytesOfOneJob) << name;
#endif
    }

    static std::string AssScript(const std::string& events) {
        return "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
               "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
               "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
               "Alignment, MarginL, MarginR, MarginV, Encoding\n"
               "Style: Default,DejaVu Sans,24,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,"
               "2,0,2,10,10,10,1\n\n[Events]\n"
               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n" +
               events;
    }
};

TEST_F(SubtitleBounds, LineOfFiveMegabytes) {
    std::string words;
    while (words.size() < 5'000'000) words += "many words in one line ";
    ExpectBounded(Burn("long-line", "1\n00:00:00,500 --> 00:00:02,500\n" + words + "\n\n", "srt"), "long line");
}

TEST_F(SubtitleBounds, ScaleOfAHundredThousandPerCent) {
    ExpectBounded(Burn("huge-scale",
                       AssScript("Dialogue: 0,0:00:00.00,0:00:03.00,Default,,0,0,0,,"
                                 "{\\fscx100000\\fscy100000\\bord100000\\blur100000}Very large words\n"),
                       "ass"),
                  "huge scale");
}

TEST_F(SubtitleBounds, AHundredThousandLinesAtOnce) {
    std::string cues;
    for (int i = 1; i <= 100'000; ++i)
        cues += std::to_string(i) + "\n00:00:00,000 --> 00:00:03,000\nLine " + std::to_string(i) + "\n\n";
    const Measured m = Burn("crowd", cues, "srt");
    ExpectBounded(m, "crowd");
    // Those left out are told.
    const size_t most = subtitles::kMostEventsAtOnce;
    EXPECT_NE(m.output.find("crowd.mkv: " + std::to_string(100'000 - most) + " subtitles left out: more than " +
                            std::to_string(most) + " at once"),
              std::string::npos)
        << m.output;
}

}  // namespace
