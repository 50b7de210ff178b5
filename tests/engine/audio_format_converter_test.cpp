#include "engine/audio_format_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

using engine::AudioFormatConverter;
using source::WaveFormat;

namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr uint32_t kMask51 = 0x3F;  // FL FR FC LFE BL BR

WaveFormat Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                  uint32_t mask = 0) {
    WaveFormat f;
    f.formatTag = tag;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = bits;
    f.validBitsPerSample = bits;
    f.channelMask = mask;
    return f;
}

// Interleaved PCM of `frames` frames; `value(frame, channel)` in [-1, 1].
std::vector<uint8_t> MakePcm(const WaveFormat& f, int32_t frames,
                             const std::function<double(int32_t, int32_t)>& value) {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < f.channels; ++c) {
            double v = value(i, c);
            if (f.bitsPerSample == 8) {
                bytes.push_back(static_cast<uint8_t>(std::lround(v * 127) + 128));
                continue;
            }
            int64_t full = std::llround(v * static_cast<double>((1LL << (f.bitsPerSample - 1)) - 1));
            for (int32_t b = 0; b < f.bitsPerSample / 8; ++b)
                bytes.push_back(static_cast<uint8_t>(full >> (8 * b)));
        }
    }
    return bytes;
}

// Sine of `hz` in channel `only` (every channel when -1).
std::function<double(int32_t, int32_t)> Tone(double hz, int32_t rate, int32_t only = -1,
                                             double amplitude = 0.5) {
    return [=](int32_t i, int32_t c) {
        return only < 0 || c == only ? amplitude * std::sin(kTau * hz * i / rate) : 0.0;
    };
}

// Converts `input` in blocks whose sizes cycle through `blocks` (bytes).
std::vector<int16_t> ConvertInBlocks(AudioFormatConverter& conv, const std::vector<uint8_t>& input,
                                     const std::vector<size_t>& blocks) {
    std::vector<int16_t> out;
    std::vector<uint8_t> buffer(1 << 20);
    size_t at = 0;
    for (size_t k = 0; at < input.size(); ++k) {
        size_t n = std::min(blocks[k % blocks.size()], input.size() - at);
        int32_t got = conv.Convert(buffer.data(), buffer.size(), input.data() + at, n);
        EXPECT_EQ(got % 2, 0);
        const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
        out.insert(out.end(), s, s + got / 2);
        at += n;
    }
    return out;
}

std::vector<double> Channel(const std::vector<int16_t>& pcm, int32_t channels, int32_t c) {
    std::vector<double> v;
    for (size_t i = static_cast<size_t>(c); i < pcm.size(); i += static_cast<size_t>(channels))
        v.push_back(pcm[i] / 32768.0);
    return v;
}

// Amplitude of the `hz` component of `x`, skipping the first and last 10%.
double Amplitude(const std::vector<double>& x, double hz, int32_t rate) {
    size_t from = x.size() / 10, to = x.size() - x.size() / 10;
    std::complex<double> sum;
    for (size_t i = from; i < to; ++i)
        sum += x[i] * std::polar(1.0, -kTau * hz * static_cast<double>(i) / rate);
    return 2 * std::abs(sum) / static_cast<double>(to - from);
}

}  // namespace

TEST(AudioFormatConverter, WidensEightBitSamples) {
    AudioFormatConverter conv;
    ASSERT_EQ(conv.Open(Format(source::kWaveFormatPcm, 1, 32000, 8), 1, 32000), 0);
    const std::vector<uint8_t> in = {0x00, 0x80, 0xFF, 0x40, 0xC0, 0x81};
    auto out = ConvertInBlocks(conv, in, {in.size()});
    EXPECT_EQ(out, (std::vector<int16_t>{-32768, 0, 32512, -16384, 16384, 256}));
}

TEST(AudioFormatConverter, ResamplesKeepingThePitch) {
    const int32_t in = 22050, outRate = 24000;
    WaveFormat f = Format(source::kWaveFormatPcm, 2, in, 16);
    AudioFormatConverter conv;
    ASSERT_EQ(conv.Open(f, 2, outRate), 0);
    auto out = ConvertInBlocks(conv, MakePcm(f, in, Tone(1000, in)), {88200});
    // One second in gives one second out, less what the filter still holds.
    EXPECT_LE(out.size(), 2u * outRate);
    EXPECT_GE(out.size(), 2u * (outRate - 100));
    for (int32_t c = 0; c < 2; ++c) {
        auto x = Channel(out, 2, c);
        EXPECT_NEAR(Amplitude(x, 1000, outRate), 0.5, 0.02) << "channel " << c;
        // Samples merely relabelled would put the tone at 1088 Hz.
        EXPECT_LT(Amplitude(x, 1000.0 * outRate / in, outRate), 0.02) << "channel " << c;
    }
}

// What the resampler's filter still holds comes out when the stream ends:
// the sound keeps its whole length.
TEST(AudioFormatConverter, FlushHandsOutTheEndOfTheSound) {
    struct Case { int32_t in, out, frames; } cases[] = {{22050, 24000, 22050}, {8000, 24000, 80}, {48000, 24000, 4801}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        WaveFormat f = Format(source::kWaveFormatPcm, 1, static_cast<uint32_t>(c.in), 16);
        AudioFormatConverter conv;
        ASSERT_EQ(conv.Open(f, 1, c.out), 0);
        auto out = ConvertInBlocks(conv, MakePcm(f, c.frames, Tone(440, c.in)), {4000});
        std::vector<uint8_t> tail(1 << 16);
        const int32_t got = conv.Flush(tail.data(), tail.size());
        ASSERT_EQ(got % 2, 0);
        EXPECT_NEAR(double(out.size()) + got / 2, double(c.frames) * c.out / c.in, 1.0);
        EXPECT_EQ(conv.Flush(tail.data(), tail.size()), 0);
    }
}

TEST(AudioFormatConverter, DownmixesEverySourceChannel) {
    enum { FL, FR, FC, LFE, BL, BR };
    struct Case {
        const char* what;
        WaveFormat source;
        int32_t outChannels;
        int32_t toneIn;
        std::vector<bool> heardIn;  // per output channel
    } cases[] = {
        {"centre to stereo", Format(0xFFFE, 6, 48000, 24, kMask51), 2, FC, {true, true}},
        {"front left to stereo", Format(0xFFFE, 6, 48000, 24, kMask51), 2, FL, {true, false}},
        {"back right to stereo", Format(0xFFFE, 6, 48000, 24, kMask51), 2, BR, {false, true}},
        {"centre to stereo, plain 16-bit", Format(1, 6, 48000, 16), 2, FC, {true, true}},
        {"centre to stereo, 32-bit", Format(0xFFFE, 6, 48000, 32, kMask51), 2, FC, {true, true}},
        {"centre to mono", Format(0xFFFE, 6, 48000, 24, kMask51), 1, FC, {true}},
        {"front right to mono", Format(0xFFFE, 6, 48000, 24, kMask51), 1, FR, {true}},
        {"back left to mono", Format(0xFFFE, 6, 48000, 24, kMask51), 1, BL, {true}},
        {"stereo to mono", Format(1, 2, 44100, 16), 1, FR, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t rate = static_cast<int32_t>(c.source.samplesPerSec);
        AudioFormatConverter conv;
        ASSERT_EQ(conv.Open(c.source, c.outChannels, rate), 0);
        auto out = ConvertInBlocks(conv, MakePcm(c.source, rate / 4, Tone(1000, rate, c.toneIn)),
                                   {static_cast<size_t>(c.source.blockAlign) * 1000});
        // Same rate: every frame comes out at once.
        ASSERT_EQ(out.size(), static_cast<size_t>(rate / 4 * c.outChannels));
        std::vector<double> heard;
        for (int32_t o = 0; o < c.outChannels; ++o)
            heard.push_back(Amplitude(Channel(out, c.outChannels, o), 1000, rate));
        for (int32_t o = 0; o < c.outChannels; ++o) {
            if (c.heardIn[o])
                EXPECT_GT(heard[o], 0.05) << "output channel " << o;
            else
                EXPECT_LT(heard[o], 0.001) << "output channel " << o;
        }
        if (c.outChannels == 2 && c.heardIn[0] && c.heardIn[1]) {
            EXPECT_NEAR(heard[0], heard[1], 0.001);
        }
    }
}

TEST(AudioFormatConverter, BlocksOfOddSizesJoinWithoutDiscontinuity) {
    struct Case {
        const char* what;
        WaveFormat source;
        int32_t outChannels, outRate;
    } cases[] = {
        {"stereo 22050 to 24000", Format(1, 2, 22050, 16), 2, 24000},
        {"5.1 24-bit 44100 to stereo 48000", Format(0xFFFE, 6, 44100, 24, kMask51), 2, 48000},
        {"8-bit mono 32000 to stereo 24000", Format(1, 1, 32000, 8), 2, 24000},
    };
    // Sizes in bytes that cut through samples and frames.
    const std::vector<size_t> oddBlocks = {1, 7, 333, 1001, 4097, 5, 19999};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double hz = 440;
        const auto rate = static_cast<int32_t>(c.source.samplesPerSec);
        auto input = MakePcm(c.source, rate, Tone(hz, rate));
        AudioFormatConverter whole, pieces;
        ASSERT_EQ(whole.Open(c.source, c.outChannels, c.outRate), 0);
        ASSERT_EQ(pieces.Open(c.source, c.outChannels, c.outRate), 0);
        auto reference = ConvertInBlocks(whole, input, {input.size()});
        auto joined = ConvertInBlocks(pieces, input, oddBlocks);

        // Nothing lost or doubled at the joins: the same samples as one call.
        ASSERT_GT(reference.size(), static_cast<size_t>(c.outRate) * c.outChannels * 9 / 10);
        EXPECT_LE(joined.size() > reference.size() ? joined.size() - reference.size()
                                                   : reference.size() - joined.size(),
                  static_cast<size_t>(64 * c.outChannels));
        size_t common = std::min(reference.size(), joined.size());
        int worst = 0;
        for (size_t i = 0; i < common; ++i)
            worst = std::max(worst, std::abs(reference[i] - joined[i]));
        EXPECT_LE(worst, 1);

        // And no step larger than the sine's own steepest slope, once the
        // filter has settled on the abrupt start.
        auto x = Channel(joined, c.outChannels, 0);
        double amplitude = 0;
        for (double v : x) amplitude = std::max(amplitude, std::abs(v));
        const double slope = amplitude * kTau * hz / c.outRate;
        const double quantum = 2.0 / (1 << (std::min<int>(c.source.bitsPerSample, 16) - 1));
        for (size_t i = 64; i < x.size(); ++i)
            ASSERT_LE(std::abs(x[i] - x[i - 1]), slope * 1.05 + quantum) << "at " << i;
    }
}

TEST(AudioFormatConverter, RefusesUnusableFormats) {
    struct Case {
        WaveFormat source;
        int32_t outChannels, outRate;
    } cases[] = {
        {Format(1, 1, 32000, 12), 1, 32000},
        {Format(1, 0, 32000, 16), 1, 32000},
        {Format(1, 2, 0, 16), 2, 24000},
        {Format(1, 2, 48000, 16), 0, 48000},
        {Format(1, 2, 48000, 16), 2, 0},
        {[] { auto f = Format(1, 2, 48000, 16); f.blockAlign = 3; return f; }(), 2, 48000},
        {[] { auto f = Format(1, 2, 48000, 16); f.blockAlign = 6; return f; }(), 2, 48000},
    };
    for (const Case& c : cases) {
        AudioFormatConverter conv;
        EXPECT_EQ(conv.Open(c.source, c.outChannels, c.outRate), -1)
            << c.source.channels << " ch, " << c.source.bitsPerSample << " bits";
        uint8_t in[16] = {}, out[64];
        EXPECT_EQ(conv.Convert(out, sizeof out, in, sizeof in), 0);
    }
}
