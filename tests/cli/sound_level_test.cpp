// How loud the sound comes out, end to end through the command-line
// program, on short fixtures made here with the ffmpeg tool: surround sound
// mixed to stereo (a tone in one speaker measured in the output's left and
// right, full-scale noise that must not clip) and the loudness that
// --volume even brings quiet and loud files to, measured with the ffmpeg
// tool's EBU R128 meter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testing_support::MakeMedia;
using testing_support::TempDir;

namespace {

class SoundLevel : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override {
        setenv("HOME", dir.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    }

    // Converts `input` with the iPod program into a fresh folder; the
    // movie, or an empty path when the conversion failed.
    fs::path Convert(const fs::path& input, std::vector<std::string> args, std::string* text = nullptr) {
        static int runs = 0;
        const fs::path out = dir / ("out" + std::to_string(++runs));
        std::vector<std::string> argv = {PELICAST_CLI, "--settings", testing_support::DefaultSettingsFile().string(),
                                         "-o", out.string(), "--encoder-threads", "1"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(input.string());
        std::string printed;
        const int status = testing_support::RunProgram(argv, &printed);
        if (text != nullptr) *text = printed;
        EXPECT_EQ(status, 0) << printed;
        return status == 0 ? out / (input.stem().string() + ".mp4") : fs::path();
    }
};

// The decoded sound of `file` as stereo floats at 48 kHz, one vector per
// channel (what the AAC decoder gives, unclipped).
std::vector<std::vector<float>> Stereo(const fs::path& file) {
    TempDir folder;
    const fs::path raw = folder / "sound.f32";
    testing_support::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-ac",
                                 "2", "-ar", "48000", "-f", "f32le", "-c:a", "pcm_f32le", raw.string()});
    const std::string bytes = testing_support::ReadFile(raw);
    std::vector<std::vector<float>> channels(2);
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8)
        for (size_t c = 0; c < 2; ++c) {
            float v = 0;
            std::memcpy(&v, bytes.data() + at + 4 * c, 4);
            channels[c].push_back(v);
        }
    return channels;
}

// The level of a channel in dBFS (RMS over its middle half, away from the
// encoder's start and end), -200 for silence.
double LevelOf(const std::vector<float>& samples) {
    const size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    const double rms = to > from ? std::sqrt(sum / double(to - from)) : 0;
    return rms > 0 ? 20 * std::log10(rms) : -200;
}

double PeakOf(const std::vector<float>& samples) {
    double peak = 0;
    for (float v : samples) peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

// What the ffmpeg tool's EBU R128 meter says of a file's sound: its
// integrated loudness (LUFS) and true peak (dBTP).
struct Loudness {
    double integrated = 0;
    double truePeak = 0;
};

std::optional<Loudness> MeasuredLoudness(const fs::path& file) {
    std::string text;
    testing_support::RunProgram({"ffmpeg", "-nostdin", "-nostats", "-i", file.string(), "-map", "0:a:0", "-af",
                                 "ebur128=peak=true", "-f", "null", "-"},
                                &text);
    const size_t summary = text.find("Summary:");
    if (summary == std::string::npos) return std::nullopt;
    const auto after = [&](const char* label) -> std::optional<double> {
        const size_t at = text.find(label, summary);
        if (at == std::string::npos) return std::nullopt;
        return std::strtod(text.c_str() + at + std::strlen(label), nullptr);
    };
    const std::optional<double> integrated = after("I:"), peak = after("Peak:");
    if (!integrated || !peak) return std::nullopt;
    return Loudness{*integrated, *peak};
}

// Six (or eight) channels of 48 kHz sound, two seconds: the graph's
// channels in the layout's order, lossless.
bool MakeSurround(const std::string& graph, const fs::path& out) {
    return MakeMedia({"-f", "lavfi", "-i", graph, "-c:a", "flac"}, out);
}

}  // namespace

// A 1 kHz tone at -20 dBFS peak in one speaker of a 5.1 or 7.1 source: in
// the stereo output the centre comes out 3 dB below its source level in
// both channels, a surround 3 dB below on its own side only, the front
// channels as they are, and the LFE not at all.
TEST_F(SoundLevel, SurroundIsMixedToStereoWithCentreAndSurroundsThreeDecibelsDown) {
    // RMS of the tone in its source channel: 0.1 / sqrt(2).
    const double source = 20 * std::log10(0.1 / std::sqrt(2.0));
    const std::string tone = "aevalsrc=0.1*sin(2*PI*1000*t):d=2:s=48000,pan=";
    struct Case {
        const char* name;
        std::string pan;                            // the tone's speaker
        std::optional<double> left, right;          // dB against the source; none: silent
    } cases[] = {
        {"centre-5.1", "5.1|FC=c0", -3, -3},
        {"front-left-5.1", "5.1|FL=c0", 0, std::nullopt},
        {"surround-right-5.1", "5.1|BR=c0", std::nullopt, -3},
        {"lfe-5.1", "5.1|LFE=c0", std::nullopt, std::nullopt},
        {"centre-7.1", "7.1|FC=c0", -3, -3},
        {"back-left-7.1", "7.1|BL=c0", -3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir / (std::string(c.name) + ".mka");
        ASSERT_TRUE(MakeSurround(tone + c.pan, input));
        const fs::path movie = Convert(input, {"--channels", "2", "--audio-bitrate", "160"});
        ASSERT_FALSE(movie.empty());
        const std::vector<std::vector<float>> stereo = Stereo(movie);
        ASSERT_EQ(stereo[0].size(), stereo[1].size());
        // The sound keeps its length (a limiter's look-ahead taken back out).
        EXPECT_NEAR(double(stereo[0].size()) / 48000, 2.0, 0.03);
        const std::optional<double> want[] = {c.left, c.right};
        for (size_t side = 0; side < 2; ++side) {
            const double level = LevelOf(stereo[side]);
            if (want[side])
                EXPECT_NEAR(level, source + *want[side], 1.0) << (side == 0 ? "left" : "right");
            else
                EXPECT_LT(level, source - 40) << (side == 0 ? "left" : "right");
        }
    }
}

// Independent full-scale noise in all six channels adds up far past full
// scale in a mix that is not scaled down: the limiter keeps every decoded
// sample below it (the AAC encoder's overshoot included).
TEST_F(SoundLevel, FullScaleSurroundNoiseDoesNotClip) {
    std::string graph;
    for (int c = 0; c < 6; ++c)
        graph += "anoisesrc=a=1:c=white:d=2:r=48000:seed=" + std::to_string(c + 1) + "[n" + std::to_string(c) + "];";
    graph += "[n0][n1][n2][n3][n4][n5]join=inputs=6:channel_layout=5.1";
    const fs::path input = dir / "noise-5.1.mka";
    ASSERT_TRUE(MakeMedia({"-filter_complex", graph, "-c:a", "flac"}, input));
    const fs::path movie = Convert(input, {"--channels", "2", "--audio-bitrate", "160"});
    ASSERT_FALSE(movie.empty());
    for (const std::vector<float>& channel : Stereo(movie)) {
        EXPECT_LT(PeakOf(channel), 1.0);
        EXPECT_GT(LevelOf(channel), -20.0);  // limited, not silenced
    }
}

// --volume even brings a quiet film and a loud trailer to -16 LUFS (within
// 1 LU) with true peaks at most -1.5 dBTP (give or take the AAC encoder's
// half decibel), in one pass and in two; --volume same (the default) keeps
// their loudness.
TEST_F(SoundLevel, EvenVolumeBringsQuietAndLoudFilesToTheSameLoudness) {
    struct Clip {
        const char* name;
        double amplitude;
        double loudness;  // the source's, as the meter finds it
    } clips[] = {{"quiet-film", 0.02, 0}, {"loud-trailer", 0.9, 0}};
    for (Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const fs::path input = dir / (std::string(clip.name) + ".mkv");
        const std::string noise = "anoisesrc=c=pink:d=6:r=48000:a=" + std::to_string(clip.amplitude) + ":seed=";
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=6", "-filter_complex",
                               noise + "1[a];" + noise + "2[b];[a][b]amerge=inputs=2,alimiter=limit=0.95:level=false",
                               "-c:v", "mpeg4", "-c:a", "flac"},
                              input));
        const std::optional<Loudness> source = MeasuredLoudness(input);
        ASSERT_TRUE(source);
        clip.loudness = source->integrated;
        for (const char* passes : {"1", "2"}) {
            SCOPED_TRACE(std::string(passes) + " pass(es)");
            const fs::path even = Convert(input, {"--volume", "even", "--passes", passes});
            ASSERT_FALSE(even.empty());
            const std::optional<Loudness> out = MeasuredLoudness(even);
            ASSERT_TRUE(out);
            EXPECT_NEAR(out->integrated, -16.0, 1.0);
            EXPECT_LE(out->truePeak, -1.0);
        }
        const fs::path same = Convert(input, {});
        ASSERT_FALSE(same.empty());
        const std::optional<Loudness> kept = MeasuredLoudness(same);
        ASSERT_TRUE(kept);
        EXPECT_NEAR(kept->integrated, clip.loudness, 1.0);
    }
    EXPECT_LT(clips[0].loudness, -35);
    EXPECT_GT(clips[1].loudness, -14);
}
