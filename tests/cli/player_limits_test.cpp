// What the players ask of a file, end to end through both command-line
// programs on tiny fixtures made here: sound and pictures together from the
// first sample to the last, frame rates and sizes within the levels the
// streams declare, and odd-sized sources without a dark edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "tests/cli/media_probe.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::TempDir;

namespace {

struct Format {
    const char* program;
    const char* format;
    const char* subfolder;  // of the output folder
};

constexpr Format kEveryFormat[] = {
    {"pelicast", "H264", ""},          {"pelicast", "MPEG4", ""},          {"pelicast", "H264-LC", ""},
    {"gannetcast", "H264", "100ANV01/"}, {"gannetcast", "MPEG4", "100MNV01/"},
};

class PlayerLimits : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override {
        setenv("HOME", dir.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    }

    // Converts `input` into a fresh folder; the path of the output, or empty.
    fs::path Convert(const Format& f, const fs::path& input, std::vector<std::string> args) {
        const fs::path out = dir / (std::string(f.program) + "-" + f.format);
        std::vector<std::string> argv = {std::string(f.program) == "pelicast" ? PELICAST_CLI : GANNETCAST_CLI,
                                         "--settings", testing_support::DefaultSettingsFile().string(), "-q",
                                         "-o", out.string(), "--format", f.format};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(input.string());
        std::string text;
        if (testing_support::RunProgram(argv, &text) != 0) {
            ADD_FAILURE() << text;
            return {};
        }
        return out / (std::string(f.subfolder) + input.stem().string() + ".mp4");
    }
};

// Times in seconds where the sound rises above a third of its peak after at
// least 0.3 s below it, and the time of the last sample above it.
struct SoundMarks {
    std::vector<double> onsets;
    double end = 0;
};

SoundMarks MarksOf(const std::vector<int16_t>& sound, int rate) {
    int peak = 0;
    for (int16_t s : sound) peak = std::max(peak, std::abs(int{s}));
    SoundMarks marks;
    int64_t last = -rate;
    for (size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(int{sound[i]}) * 3 < peak) continue;
        if (int64_t(i) - last > rate * 3 / 10) marks.onsets.push_back(double(i) / rate);
        last = int64_t(i);
    }
    marks.end = double(last + 1) / rate;
    return marks;
}

}  // namespace

// A white picture at each whole second and a 50 ms beep with it (at 0, 1
// and 2 s), then a tone from 3 s that ends at 4.000 s. Decoded by the
// ffmpeg tool, which honours edit lists, each beep starts within 8 ms of its
// picture and the tone is heard until 4.000 s, within 25 ms: the sound
// encoder's start-up delay is skipped and its last frames are drained.
TEST_F(PlayerLimits, EveryFormatKeepsTheSoundWithItsPicturesToTheLastSample) {
    const fs::path input = dir / "beeps.mkv";
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i",
                           "nullsrc=size=32x24:rate=25:duration=4,geq=lum='if(eq(mod(N,25),0),235,16)':cb=128:cr=128",
                           "-f", "lavfi", "-i",
                           "aevalsrc='if(lt(mod(t,1),0.05)+gte(t,3),0.5*sin(2*PI*1000*t),0)':s=48000:d=4", "-c:v",
                           "ffv1", "-c:a", "flac"},
                          input));
    for (const Format& f : kEveryFormat) {
        SCOPED_TRACE(std::string(f.program) + " " + f.format);
        const fs::path mp4 = Convert(f, input, {"--size", "160x120", "--framerate", "25"});
        ASSERT_FALSE(mp4.empty());

        std::vector<double> flashes;
        const auto frames = media_probe::LumaFrames(mp4, 160, 120);
        for (size_t k = 0; k < frames.size(); ++k) {
            double sum = 0;
            for (uint8_t v : frames[k]) sum += v;
            if (sum / double(frames[k].size()) > 128) flashes.push_back(double(k) / 25);
        }
        ASSERT_EQ(flashes, (std::vector<double>{0, 1, 2, 3}));

        const int rate = int(media_probe::Number(media_probe::Stream(mp4, "a:0"), "sample_rate"));
        ASSERT_GT(rate, 0);
        const SoundMarks marks = MarksOf(media_probe::MonoSamples(mp4, rate), rate);
        ASSERT_EQ(marks.onsets.size(), flashes.size());
        for (size_t k = 0; k < flashes.size(); ++k)
            EXPECT_NEAR(marks.onsets[k], flashes[k], 0.008) << "beep " << k;
        EXPECT_NEAR(marks.end, 4.0, 0.025);
    }
}

// "Same as input" above 30 pictures a second is divided down to 30 or below,
// so that no stream goes past the macroblocks a second of the level it
// declares; the PSP's profile box states the rate of its video.
TEST_F(PlayerLimits, FastSourcesStayWithinTheirLevels) {
    struct Level {
        int level, macroblocksPerSecond, macroblocksPerPicture;
    };
    // H.264 levels 1.3, 2.1 and 3.0; MPEG-4 Simple profile level 3.
    constexpr Level kH264[] = {{13, 11880, 396}, {21, 19800, 792}, {30, 40500, 1620}};
    constexpr Level kMpeg4[] = {{3, 11880, 396}};
    struct Case {
        Format f;
        const char* size;
        const char* sourceRate;
        const char* rate;  // as ffprobe gives it
        int level;
    } cases[] = {
        {kEveryFormat[0], "320x240", "50", "25/1", 13},
        {kEveryFormat[1], "320x240", "60", "30/1", 3},
        {kEveryFormat[2], "640x480", "60000/1001", "30000/1001", 30},
        {kEveryFormat[3], "368x208", "60000/1001", "30000/1001", 21},
        {kEveryFormat[4], "368x208", "50", "25/1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.f.program) + " " + c.f.format + " from " + c.sourceRate);
        const fs::path input = dir / (std::string("fast-") + c.f.program + "-" + c.f.format + ".mkv");
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", std::string("testsrc=size=64x48:duration=0.4:rate=") + c.sourceRate,
                               "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.4", "-c:v", "ffv1", "-c:a",
                               "flac"},
                              input));
        const fs::path mp4 = Convert(c.f, input, {"--size", c.size});
        ASSERT_FALSE(mp4.empty());
        auto v = media_probe::Stream(mp4, "v:0");
        EXPECT_EQ(v["r_frame_rate"], c.rate);
        EXPECT_EQ(media_probe::Number(v, "level"), c.level);
        const bool h264 = v["codec_name"] == "h264";
        const Level* limit = nullptr;
        for (const Level& l : h264 ? std::span<const Level>(kH264) : std::span<const Level>(kMpeg4))
            if (l.level == media_probe::Number(v, "level")) limit = &l;
        ASSERT_NE(limit, nullptr) << "level " << v["level"];
        const double perPicture = std::ceil(media_probe::Number(v, "width") / 16) *
                                  std::ceil(media_probe::Number(v, "height") / 16);
        EXPECT_LE(perPicture, limit->macroblocksPerPicture);
        EXPECT_LE(perPicture * media_probe::Number(v, "r_frame_rate"), limit->macroblocksPerSecond);

        if (std::string(c.f.program) == "gannetcast") {
            // The profile box's video entry: rate in 16.16 at 32 bytes after
            // its type; H.264 Main level 2.1, as the stream itself says.
            const std::string bytes = testing_support::ReadFile(mp4);
            const size_t at = bytes.find("VPRF");
            ASSERT_NE(at, std::string::npos);
            auto be32 = [&](size_t i) {
                uint32_t value = 0;
                for (size_t k = 0; k < 4; ++k) value = value << 8 | uint8_t(bytes[i + k]);
                return value;
            };
            const std::string rate = c.rate;
            const uint64_t num = std::stoull(rate), den = std::stoull(rate.substr(rate.find('/') + 1));
            EXPECT_EQ(be32(at + 32), num * 65536 / den);
            if (h264) {
                EXPECT_EQ(be32(at + 16), 0x014D0015u);
            }
        }
    }
}

// A 321 x 241 white source scaled to 320 x 240: the right and bottom edges
// stay white; nothing of the extension to whole 4:2:0 blocks is scaled in.
TEST_F(PlayerLimits, AnOddSizedSourceHasNoDarkEdge) {
    const fs::path input = dir / "odd.mkv";
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "color=white:size=321x241:rate=25:duration=0.2", "-pix_fmt", "bgr0",
                           "-c:v", "ffv1"},
                          input));
    const fs::path mp4 = Convert(kEveryFormat[1], input, {"--size", "320x240", "--bitrate", "2500"});
    ASSERT_FALSE(mp4.empty());
    const auto frames = media_probe::LumaFrames(mp4, 320, 240);
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames)
        for (int i = 0; i < 240; ++i)
            for (int edge = 1; edge <= 3; ++edge) {
                ASSERT_GT(f[size_t(i * 320 + 320 - edge)], 215) << "column " << 320 - edge << ", row " << i;
                ASSERT_GT(f[size_t((240 - edge) * 320 + i)], 215) << "row " << 240 - edge << ", column " << i;
            }
}
