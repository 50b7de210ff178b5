// The command-line programs end to end on tiny fixtures made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/cli/media_probe.h"
#include "tests/cli/result_lines.h"
#include "tests/support/ipod_stand_in.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::TempDir;

namespace {

using Result = cli_test::ResultLine;
using cli_test::ResultLines;

// Root mean square of the samples in [from, to). to is clipped to the sample count, and an empty
// or reversed range gives 0, so sound shorter than expected reads as silence.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, s.size());
    if (from >= to) return 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// Mean brightness of one picture plane; an empty plane gives 0.
double Mean(const std::vector<uint8_t>& plane) {
    double sum = 0;
    for (uint8_t v : plane) sum += v;
    return plane.empty() ? 0 : sum / double(plane.size());
}

class CliRun : public ::testing::Test {
protected:
    // Shared by every test in the suite: created once in SetUpTestSuite and freed in
    // TearDownTestSuite. The three fixture files are made once, and the tests only read them.
    static inline TempDir* dir = nullptr;
    static inline fs::path av, soundOnly, pictureOnly;

    static void SetUpTestSuite() {
        dir = new TempDir;
        // The programs' default output folder and settings stay in here.
        setenv("HOME", dir->path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir->path() / "config").c_str(), 1);
        av = *dir / "av.avi";
        soundOnly = *dir / "tone.wav";
        pictureOnly = *dir / "pictures.mkv";
        // One second of 320x240 pictures at 25 per second, with a 440 Hz tone as 16-bit PCM.
        // -shortest ends the file with the shorter of the two streams.
        MakeMedia({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-q:v", "3",
                   "-c:a", "pcm_s16le", "-shortest"},
                  av);
        // Sound only, at 22050 Hz; a test below expects 24000 Hz in pelicast's output from it.
        MakeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1"}, soundOnly);
        // Pictures only, lossless ffv1 in Matroska.
        MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "ffv1"},
                  pictureOnly);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    static std::string Program(const std::string& name) {
        // Any name other than "pelicast" selects the GANNETCAST_CLI program. Both paths are macros
        // fixed when the tests are built.
        return name == "pelicast" ? PELICAST_CLI : GANNETCAST_CLI;
    }

    int Run(const std::string& program, std::vector<std::string> args, std::string* text = nullptr) {
        // Every run gets --settings with the default settings file ahead of the test's own
        // arguments. text, when given, receives the captured output.
        std::vector<std::string> argv = {Program(program), "--settings",
                                         testing_support::DefaultSettingsFile().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        int rc = testing_support::RunProgram(argv, &out);
        if (text) *text = out;
        return rc;
    }
};

}  // namespace

TEST_F(CliRun, EveryFormatOfBothBuildsAsTheSettingsSay) {
    struct Case {
        const char* program;
        const char* format;
        const char* codec;
        const char* profile;
        int level, width, height, sampleRate;
        const char* subfolder;
    } cases[] = {
        {"pelicast", "H264", "h264", "Constrained Baseline", 13, 320, 240, 44100, ""},
        {"pelicast", "MPEG4", "mpeg4", "Simple Profile", 3, 320, 240, 44100, ""},
        {"pelicast", "H264-LC", "h264", "Constrained Baseline", 30, 320, 240, 44100, ""},
        {"gannetcast", "H264", "h264", "Main", 21, 368, 208, 48000, "100ANV01/"},
        {"gannetcast", "MPEG4", "mpeg4", "Simple Profile", 3, 368, 208, 24000, "100MNV01/"},
    };
    // For each program and format: convert av.avi alone and check the single result line. Then
    // probe the MP4's codec, profile, level, size, rate and durations, decode it two ways, and
    // check the thumbnail.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.format);
        TempDir out;
        std::string text;
        ASSERT_EQ(Run(c.program, {"-q", "-o", out.path().string(), "--format", c.format, av.string()}, &text), 0)
            << text;
        // gannetcast writes into the case's subfolder, for example "100MNV01/av.mp4"; pelicast
        // writes into the output folder itself.
        const fs::path mp4 = out.path() / (std::string(c.subfolder) + "av.mp4");
        std::vector<Result> rows = ResultLines(text);
        ASSERT_EQ(rows.size(), 1u) << text;
        EXPECT_EQ(rows[0].input, av.string());
        EXPECT_EQ(rows[0].output, mp4.string());
        EXPECT_EQ(rows[0].status, "Completed");
        auto v = media_probe::Stream(mp4, "v:0");
        auto a = media_probe::Stream(mp4, "a:0");
        EXPECT_EQ(v["codec_name"], c.codec);
        EXPECT_EQ(v["profile"], c.profile);
        EXPECT_EQ(media_probe::Number(v, "level"), c.level);
        EXPECT_EQ(media_probe::Number(v, "width"), c.width);
        EXPECT_EQ(media_probe::Number(v, "height"), c.height);
        EXPECT_EQ(v["r_frame_rate"], "25/1");
        // 0.041 s allows about one picture at 25 per second (0.04 s) of difference.
        EXPECT_NEAR(media_probe::Number(v, "duration"), 1.0, 0.041);
        EXPECT_EQ(a["codec_name"], "aac");
        EXPECT_EQ(media_probe::Number(a, "sample_rate"), c.sampleRate);
        EXPECT_EQ(media_probe::Number(a, "channels"), 2);
        // Sound duration gets a wider tolerance of 0.1 s.
        EXPECT_NEAR(media_probe::Number(a, "duration"), 1.0, 0.1);
        std::string messages;
        EXPECT_TRUE(media_probe::DecodesCleanly(mp4, &messages)) << messages;
        EXPECT_TRUE(media_probe::GStreamerDecodes(mp4, &messages)) << messages;
        // Only gannetcast writes a 160x120 MJPEG .THM beside the video; pelicast must leave none.
        if (std::string(c.program) == "gannetcast") {
            auto thumb = media_probe::Stream(out.path() / (std::string(c.subfolder) + "av.THM"), "v:0");
            EXPECT_EQ(thumb["codec_name"], "mjpeg");
            EXPECT_EQ(media_probe::Number(thumb, "width"), 160);
            EXPECT_EQ(media_probe::Number(thumb, "height"), 120);
        } else {
            EXPECT_FALSE(fs::exists(out.path() / "av.THM"));
        }
    }
}

TEST_F(CliRun, FrameRateChangeDropsOrRepeatsPictures) {
    // Each source picture has its own brightness: 4 x its number.
    struct Case {
        const char* rate;
        const char* duration;
        const char* output;
        int frames;
        int (*source)(int);
    } cases[] = {
        {"50", "1", "25", 25, [](int k) { return 2 * k; }},          // every second picture dropped
        {"12.5", "2", "25", 49, [](int k) { return (k + 1) / 2; }},  // each shown twice
        // Matroska keeps milliseconds: picture 1 is stamped 33 ms, its slot
        // starts at 33.37 ms; still every picture exactly once.
        {"30000/1001", "1", "29.97", 30, [](int k) { return k; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        TempDir out;
        const fs::path src = out / "ramp.mkv";
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i",
                               std::string("nullsrc=size=160x120:rate=") + c.rate + ":duration=" + c.duration +
                                   ",geq=lum='4*N':cb=128:cr=128",
                               "-c:v", "ffv1"},
                              src));
        std::string text;
        ASSERT_EQ(Run("pelicast", {"-q", "-o", out.path().string(), "--format", "MPEG4", "--bitrate", "2500",
                                   "--size", "160x120", "--framerate", c.output, src.string()},
                      &text),
                  0)
            << text;
        // Both files are decoded to 160x120 luma planes, the size the output was asked for.
        auto source = media_probe::LumaFrames(src, 160, 120);
        auto frames = media_probe::LumaFrames(out / "ramp.mp4", 160, 120);
        // One picture more or fewer than expected passes, so the loop below skips the last
        // expected output picture.
        ASSERT_GE(frames.size(), size_t(c.frames - 1));
        ASSERT_LE(frames.size(), size_t(c.frames + 1));
        // For output picture k, the case's function gives the source index j. At 12.5 in and 25
        // out, k=3 maps to (3+1)/2 = 2, whose brightness is 8. A mean within 2 of that passes.
        for (int k = 0; k < c.frames - 1; ++k) {
            const int j = c.source(k);
            ASSERT_LT(size_t(j), source.size());
            EXPECT_NEAR(Mean(frames[size_t(k)]), Mean(source[size_t(j)]), 2.0) << "output picture " << k;
        }
    }
}

TEST_F(CliRun, LateSoundGetsSilenceAndTheVideoIsPaddedToTheSourceDuration) {
    TempDir out;
    const fs::path src = out / "late.mkv";
    // Pictures for 1 s, sound from 1 s to 2 s.
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                           "sine=frequency=1000:sample_rate=48000:duration=1", "-af", "asetpts=PTS+1/TB",
                           "-c:v", "ffv1", "-c:a", "pcm_s16le"},
                          src));
    std::string text;
    ASSERT_EQ(Run("pelicast", {"-q", "-o", out.path().string(), "--format", "MPEG4", "--size", "160x120",
                               src.string()},
                  &text),
              0)
        << text;
    const fs::path mp4 = out / "late.mp4";
    auto v = media_probe::Stream(mp4, "v:0");
    auto a = media_probe::Stream(mp4, "a:0");
    // The video is padded from its own 1 s of pictures out to the 2 s that the source lasts.
    EXPECT_NEAR(media_probe::Number(v, "duration"), 2.0, 0.041);
    EXPECT_NEAR(media_probe::Number(a, "duration"), 2.0, 0.1);
    // Decoded to one channel at 48000 Hz, so a sample index divided by 48000 is its time in
    // seconds. The thresholds 50 and 1000 separate near-silence from the tone.
    std::vector<int16_t> sound = media_probe::MonoSamples(mp4, 48000);
    EXPECT_LT(Rms(sound, 0, 43200), 50.0);           // 0 to 0.9 s: silence
    EXPECT_GT(Rms(sound, 52800, 90000), 1000.0);     // 1.1 to 1.875 s: the tone
    EXPECT_TRUE(media_probe::DecodesCleanly(mp4));
}

TEST_F(CliRun, BarsFitTheSourceShapeIntoTheDisplayShape) {
    struct Case {
        const char* sourceSize; const char* size; int width, height; const char* display; const char* source;
        bool topBottom; int bar;
    } cases[] = {
        {"640x360", "320x240", 320, 240, "4:3", "16:9", true, 30},
        {"320x240", "368x208", 368, 208, "16:9", "4:3", false, 46},
    };
    // The bar widths follow from the shapes. 16:9 in a 4:3 frame of 320x240 leaves a picture
    // 320*9/16 = 180 high, so each bar is (240-180)/2 = 30 rows. 4:3 in a 16:9 frame of 368x208 is
    // 208*4/3 ≈ 277 wide, so each bar is about 46 columns.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir out;
        const fs::path src = out / "white.mkv";
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", std::string("color=white:size=") + c.sourceSize + ":rate=25:duration=0.2",
                               "-c:v", "ffv1"},
                              src));
        ASSERT_EQ(Run("pelicast", {"-q", "-o", out.path().string(), "--format", "MPEG4", "--bitrate", "2500",
                                   "--size", c.size, "--display-aspect", c.display, "--source-aspect", c.source,
                                   src.string()}),
                  0);
        auto frames = media_probe::LumaFrames(out / "white.mp4", c.width, c.height);
        ASSERT_FALSE(frames.empty());
        const auto& f = frames[0];
        // Mean brightness of line i across the bars (rows, or columns).
        auto line = [&](int i) {
            double sum = 0;
            const int n = c.topBottom ? c.width : c.height;
            for (int k = 0; k < n; ++k)
                sum += c.topBottom ? f[size_t(i * c.width + k)] : f[size_t(k * c.width + i)];
            return sum / n;
        };
        const int extent = c.topBottom ? c.height : c.width;
        for (int i : {0, c.bar - 3, extent - c.bar + 2, extent - 1}) EXPECT_LT(line(i), 40) << i;
        for (int i : {c.bar + 2, extent / 2, extent - c.bar - 3}) EXPECT_GT(line(i), 215) << i;
    }
}

TEST_F(CliRun, OneStreamInputsConvertForTheIpodAndFailForThePsp) {
    TempDir out;
    std::string text;
    // pelicast is expected to convert both single-stream inputs and exit 0.
    ASSERT_EQ(Run("pelicast", {"-q", "-o", out.path().string(), soundOnly.string(), pictureOnly.string()}, &text), 0)
        << text;
    auto rows = ResultLines(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "Completed");
    EXPECT_EQ(rows[1].status, "Completed");
    // The bare selector "v" matches any picture stream, so an empty result means the sound-only
    // output has none.
    EXPECT_TRUE(media_probe::Stream(out / "tone.mp4", "v").empty());
    EXPECT_EQ(media_probe::Stream(out / "tone.mp4", "a:0")["sample_rate"], "24000");
    EXPECT_TRUE(media_probe::Stream(out / "pictures.mp4", "a").empty());
    EXPECT_EQ(media_probe::Stream(out / "pictures.mp4", "v:0")["codec_name"], "mpeg4");
    EXPECT_TRUE(media_probe::DecodesCleanly(out / "tone.mp4"));
    EXPECT_TRUE(media_probe::DecodesCleanly(out / "pictures.mp4"));

    TempDir psp;
    // This run has no -q; gannetcast fails both inputs and exits 1, and its output names the first
    // failed input.
    ASSERT_EQ(Run("gannetcast", {"-o", psp.path().string(), soundOnly.string(), pictureOnly.string()}, &text), 1);
    rows = ResultLines(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "Failed");
    EXPECT_EQ(rows[1].status, "Failed");
    EXPECT_NE(text.find("(1/2) tone.wav Conversion failed."), std::string::npos) << text;  // the input named
}

TEST_F(CliRun, AnInputWithTheOutputsNameKeepsItsBytesAndAnEmptyInputFails) {
    TempDir out;
    // An input inside the output folder with the output's own name: the
    // output takes the next free name.
    const fs::path same = out / "same.mp4";
    // The copy sits in the output folder under the name the conversion would give it.
    fs::copy_file(av, same);
    const std::string before = testing_support::ReadFile(same);
    // A file with streams but not one picture or sound block.
    const fs::path empty = out / "empty.mkv";
    // -frames:v 0 writes the stream but not a single picture.
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-frames:v", "0", "-c:v", "ffv1"},
                          empty));
    std::string text;
    // Exit 1, because one file of the two failed.
    EXPECT_EQ(Run("pelicast", {"-q", "-o", out.path().string(), same.string(), empty.string()}, &text), 1);
    auto rows = ResultLines(text);
    ASSERT_EQ(rows.size(), 2u) << text;
    EXPECT_EQ(rows[0].status, "Completed");
    // The next free name adds " (2)" before the extension.
    EXPECT_EQ(rows[0].output, (out / "same (2).mp4").string());
    EXPECT_TRUE(media_probe::DecodesCleanly(out / "same (2).mp4"));
    EXPECT_EQ(rows[1].status, "Failed");
    // The input's bytes are compared with those read before the run.
    EXPECT_EQ(testing_support::ReadFile(same), before);
}

TEST_F(CliRun, BadUsageExitsWithTwo) {
    std::string text;
    // pelicast with H264 limits the bitrate to 768, so 800 is a usage error with exit 2.
    EXPECT_EQ(Run("pelicast", {"--format", "H264", "--bitrate", "800", av.string()}, &text), 2);
    EXPECT_NE(text.find("Bitrate must be between 50 and 768"), std::string::npos) << text;
    // gannetcast given no --format refuses a sample rate of 48000 as a usage error.
    EXPECT_EQ(Run("gannetcast", {"--samplerate", "48000", av.string()}), 2);
    // Both programs hold a typed rate to the format's limits.
    for (const char* format : {"MPEG4", "H264"}) {
        EXPECT_EQ(Run("gannetcast", {"--format", format, "--bitrate", "99999", av.string()}, &text), 2) << format;
        EXPECT_NE(text.find("Bitrate must be between 50 and 2500"), std::string::npos) << text;
    }
    // A run with no input at all is also a usage error.
    EXPECT_EQ(Run("pelicast", {}), 2);
}

namespace {
// Runs a program with a limit on the size of any file it writes.
int RunWithFileLimit(const std::vector<std::string>& argv, rlim_t bytes, std::string* output) {
    int fds[2];
    // If the pipe cannot be made, -1 is returned before any fork.
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    // In the child, stdout and stderr both go to the pipe's write end, and then both original ends
    // are closed.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // Soft and hard limits are both set to bytes, so the program cannot raise its own limit.
        rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<char*> args;
        // execv wants non-const char pointers. The strings in argv stay alive because execv either
        // replaces the process or fails into _exit.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // Reads until end of file, which comes only once every write end is closed, that is when the
    // program and any children it started have exited.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) output->append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives its own status; death by a signal gives 128 plus the signal number, so
    // SIGKILL (9) reads as 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

TEST_F(CliRun, AFullDiskFailsTheFile) {
    TempDir out;
    std::string text;
    const std::string settings = testing_support::DefaultSettingsFile().string();
    // The cap applies to each file the program writes; the test expects the one-second MPEG4
    // output at 2500 to outgrow it.
    const int rc = RunWithFileLimit({Program("pelicast"), "-q", "--settings", settings, "-o", out.path().string(),
                                     "--format", "MPEG4", "--bitrate", "2500", av.string()},
                                    20000, &text);
    EXPECT_EQ(rc, 1) << text;
    auto rows = ResultLines(text);
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows[0].status, "Failed");
    // No unreadable part stays, under its name or any other.
    EXPECT_TRUE(fs::is_empty(out.path())) << text;
    // The message names the input, the output path, and the system's text for EFBIG.
    EXPECT_NE(text.find(av.string() + ": cannot write " + (out / "av.mp4").string() + ": File too large\n"),
              std::string::npos)
        << text;
}

TEST_F(CliRun, CtrlCStopsTheRunningFileAndLeavesAPlayablePart) {
    TempDir out;
    const fs::path input = out / "live.ts";
    // Four seconds of MPEG-2 video and MP2 sound in a transport stream, long enough to be stopped
    // part way.
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "mpeg2video", "-q:v", "4",
                           "-c:a", "mp2", "-f", "mpegts"},
                          input));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // The strings are built in the child so that args can point into them, since execv needs
        // non-const char pointers.
        std::string program = Program("pelicast");
        std::string settings = testing_support::DefaultSettingsFile().string();
        std::string folder = out.path().string();
        std::string path = input.string();
        char* args[] = {program.data(), const_cast<char*>("--settings"), settings.data(),
                        const_cast<char*>("-o"), folder.data(), const_cast<char*>("--format"),
                        const_cast<char*>("MPEG4"), path.data(), nullptr};
        ::execv(args[0], args);
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string text;
    // Waits up to the given number of milliseconds for output and appends what comes. It returns
    // false on timeout, end of file or error.
    auto readWithin = [&](int milliseconds) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, milliseconds) <= 0) return false;
        char buf[1024];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) text.append(buf, size_t(n));
        return n > 0;
    };
    bool stopped = false;
    bool ended = false;
    // The program runs a millisecond now and then, so that a second of its
    // clock passes while it converts only a little of the file. Once it
    // shows its first percentage (after a second of converting), Ctrl+C.
    while (!stopped && !ended) {
        ::kill(pid, SIGCONT);
        // The child runs only while this read waits, at most 1 ms and less if output comes sooner,
        // and is then stopped.
        readWithin(1);
        ::kill(pid, SIGSTOP);
        // About 1 ms running against 30 ms stopped slows the program to roughly a thirtieth of its
        // speed, so its first percentage comes while little of the file is done.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Drains whatever is already in the pipe, without waiting.
        while (readWithin(0)) {
        }
        // A "%" followed by a newline marks the first progress line. The SIGINT stays pending
        // while the child is stopped and is handled once it is continued below.
        if (text.find("%\n") != std::string::npos) {
            ::kill(pid, SIGINT);
            stopped = true;
        }
        int early = 0;
        // If the child exited on its own before showing any progress, waitpid reaps it and pid
        // becomes -1, so it is not signalled or waited on again.
        if (!stopped && ::waitpid(pid, &early, WNOHANG) == pid) {
            ended = true;
            pid = -1;
        }
    }
    int status = 0;
    // Once continued, the child handles the pending SIGINT. Its remaining output is read to end of
    // file before it is reaped.
    if (pid > 0) {
        ::kill(pid, SIGCONT);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
        ::waitpid(pid, &status, 0);
    }
    ::close(fds[0]);
    ASSERT_TRUE(stopped) << "the file was converted before any progress was shown:\n" << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    // 130 is 128 plus SIGINT's number 2. WIFEXITED must hold, so this is the program's own exit
    // status, not death by the signal.
    EXPECT_EQ(WEXITSTATUS(status), 130) << text;
    auto rows = ResultLines(text);
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows[0].status, "Canceled");
    const fs::path mp4 = out / "live.mp4";
    std::string messages;
    EXPECT_TRUE(media_probe::DecodesCleanly(mp4, &messages)) << messages;
    auto v = media_probe::Stream(mp4, "v:0");
    // At least one picture, and a duration under the source's 4 s, show that part of the file was
    // kept rather than the whole.
    EXPECT_GT(media_probe::Number(v, "nb_frames"), 0);
    EXPECT_LT(media_probe::Number(v, "duration"), 4.0);
}

TEST_F(CliRun, AnUnknownDurationPadsTheVideoToTheEndOfTheSoundOnly) {
    TempDir out;
    // Half a second of pictures and a second of sound, written as a live
    // stream is: the file states no duration.
    const fs::path live = out / "piped.mkv";
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.5", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "mpeg2video", "-c:a", "mp2",
                           "-live", "1"},
                          live));
    std::string stated;
    // ffprobe prints the container's stated duration, or N/A when there is none. The test stops if
    // the fixture does state one.
    testing_support::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", live.string()}, &stated);
    ASSERT_EQ(stated, "N/A\n");
    std::string text;
    const int rc = Run("pelicast", {"-q", "-o", out.path().string(), "--format", "MPEG4", live.string()}, &text);
    ASSERT_EQ(rc, 0) << text;
    auto v = media_probe::Stream(out / "piped.mp4", "v:0");
    // The video ends at 1 s, the end of the sound, rather than at the 0.5 s its own pictures last.
    EXPECT_NEAR(media_probe::Number(v, "duration"), 1.0, 0.041);
    EXPECT_TRUE(media_probe::DecodesCleanly(out / "piped.mp4"));
}

TEST_F(CliRun, CopyToIpodAddsTheConvertedFilesToItsDatabase) {
    TempDir out, here;
    const fs::path ipod = here / "ipod";
    ASSERT_TRUE(testing_support::MakeStandInIpod(ipod));
    const fs::path broken = here / "broken.avi";
    // Text that is not media, so its conversion fails.
    testing_support::WriteFile(broken, "not a video");
    std::string text;
    // The file that fails is not added; the run ends with 1 for it.
    EXPECT_EQ(Run("pelicast", {"-o", out.path().string(), "--copy-to-ipod", ipod.string(), av.string(),
                               broken.string()},
                  &text),
              1)
        << text;
    EXPECT_NE(text.find("Adding av.mp4 to the iPod... "), std::string::npos) << text;
    EXPECT_NE(text.find("Added 1 file to the iPod.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("added\t" + (out / "av.mp4").string() + "\n"), std::string::npos) << text;
    const testing_support::IpodListing listing = testing_support::ReadIpod(ipod);
    ASSERT_TRUE(listing.parsed) << listing.error;
    // The iPod made by MakeStandInIpod already holds one track, which stays first; av is the only
    // one added.
    ASSERT_EQ(listing.tracks.size(), 2u);
    EXPECT_EQ(listing.tracks[0].title, "Old Song");
    EXPECT_EQ(listing.tracks[1].title, "av");
    EXPECT_EQ(listing.tracks[1].mediatype, 2u);
    // The length must be within 60 ms of the one-second source.
    EXPECT_NEAR(listing.tracks[1].lengthMs, 1000, 60);
    // The file on the iPod must match the converted output byte for byte.
    EXPECT_EQ(testing_support::ReadFile(listing.tracks[1].file), testing_support::ReadFile(out / "av.mp4"));

    // An iPod whose music folders are gone takes nothing: exit 1, its
    // database as it was. (Under another title: the film "av" it holds
    // already would not be added again.)
    const std::string database = testing_support::ReadFile(testing_support::IpodDatabase(ipod));
    // With the music folders removed, adding the file fails.
    fs::remove_all(ipod / "iPod_Control" / "Music");
    EXPECT_EQ(Run("pelicast", {"-q", "-o", out.path().string(), "--title", "Another", "--copy-to-ipod", ipod.string(),
                               av.string()},
                  &text),
              1)
        << text;
    EXPECT_NE(text.find("Stopped: av.mp4 could not be added ("), std::string::npos) << text;
    // The database's bytes are compared with those read before the folders were removed, so a
    // failed add must leave it untouched.
    EXPECT_EQ(testing_support::ReadFile(testing_support::IpodDatabase(ipod)), database);
}

TEST_F(CliRun, CopyToAFolderThatIsNoIpodIsRefusedBeforeConverting) {
    TempDir out, plain;
    std::string text;
    // Exit 2, and the folder named by -o is never created.
    EXPECT_EQ(Run("pelicast", {"-o", (out / "made").string(), "--copy-to-ipod", plain.path().string(),
                               av.string()},
                  &text),
              2)
        << text;
    // The message ends with a newline and names the file whose absence marks the folder as no
    // iPod.
    EXPECT_NE(text.find("pelicast-cli: --copy-to-ipod: " + plain.path().string() +
                        " is not an iPod: it holds no iPod_Control/iTunes/iTunesDB\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(fs::is_empty(plain.path()));
    EXPECT_FALSE(fs::exists(out / "made"));
}

TEST_F(CliRun, CopyToPspAfterTheBatchTakesTheConvertedFilesOnly) {
    TempDir out, stick;
    const fs::path mnv = stick.path() / "MP_ROOT" / "100MNV01";
    fs::create_directories(mnv);
    // A file already at the first number on the stick; the copy must take the next number instead
    // of overwriting it.
    testing_support::WriteFile(mnv / "M4V00001.MP4", "someone's video");
    std::string text;
    // The picture-only input fails on the PSP: it is not copied, and the run
    // ends with 1 for it.
    EXPECT_EQ(Run("gannetcast", {"-o", out.path().string(), "--format", "MPEG4", "--copy-to-psp",
                                 stick.path().string(), av.string(), pictureOnly.string()},
                  &text),
              1)
        << text;
    EXPECT_EQ(testing_support::ReadFile(mnv / "M4V00001.MP4"), "someone's video");
    // The converted video is copied as number 00002, and its thumbnail under the same number.
    EXPECT_EQ(testing_support::ReadFile(mnv / "M4V00002.MP4"),
              testing_support::ReadFile(out / "100MNV01" / "av.mp4"));
    EXPECT_EQ(testing_support::ReadFile(mnv / "M4V00002.THM"),
              testing_support::ReadFile(out / "100MNV01" / "av.THM"));
    // The picture-only input failed, so it takes no number.
    EXPECT_FALSE(fs::exists(mnv / "M4V00003.MP4"));
    EXPECT_NE(text.find("Copying av.mp4... "), std::string::npos) << text;
    EXPECT_NE(text.find("Copy completed."), std::string::npos) << text;
    EXPECT_NE(text.find("copied\t" + (mnv / "M4V00002.MP4").string()), std::string::npos) << text;

    // A volume folder that is not there is never made.
    const fs::path gone = stick.path() / "gone";
    // A --copy-to-psp folder that does not exist: the run exits 1 and the folder is not created.
    EXPECT_EQ(Run("gannetcast", {"-q", "-o", out.path().string(), "--copy-to-psp", gone.string(),
                                 av.string()},
                  &text),
              1);
    EXPECT_NE(text.find("Copy stopped: av"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(gone));
}
