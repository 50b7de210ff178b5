/*
 * Checks AudioFormatConverter. Open sets it up from a WaveFormat, an output channel count and an
 * output rate, and returns 0 or -1. Convert then takes interleaved bytes in blocks of any size and
 * hands back an optional PlanarSound with one plane of doubles per output channel, and Flush hands
 * out what the resampler still holds. The helpers build PCM of each sample kind from a function,
 * feed it in blocks, collect the planes and measure one tone's amplitude. The tests use them to
 * check widening, resampling, downmixing, joins between odd blocks and refused formats.
 */
#include "convert/audio_format_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

using engine::AudioFormatConverter;
using source::WaveFormat;

namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr uint32_t kMask51 = 0x3F;  // FL FR FC LFE BL BR

// blockAlign and avgBytesPerSec follow from the rest: 2 channels of 16 bits at 48,000 give 4 bytes
// a frame and 192,000 bytes a second. floatSamples is set only for the IEEE float tag, so a 0xFFFE
// float format has to set it by hand.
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
    f.floatSamples = tag == source::kWaveFormatIeeeFloat;
    return f;
}

// Interleaved PCM of `frames` frames; `value(frame, channel)` in [-1, 1].
std::vector<uint8_t> MakePcm(const WaveFormat& f, int32_t frames,
                             const std::function<double(int32_t, int32_t)>& value) {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < f.channels; ++c) {
            double v = value(i, c);
            if (f.floatSamples) {
                const auto x = static_cast<float>(v);
                const auto* b = reinterpret_cast<const uint8_t*>(&x);
                bytes.insert(bytes.end(), b, b + sizeof x);
                continue;
            }
            if (f.bitsPerSample == 8) {
                // 8-bit samples are unsigned around 128: 1 gives 255, 0 gives 128 and -1 gives 1.
                bytes.push_back(static_cast<uint8_t>(std::lround(v * 127) + 128));
                continue;
            }
            // Wider samples are signed and little-endian, scaled to the largest positive value,
            // which is 8,388,607 for 24 bits. Shifting the signed value keeps the sign bits in the
            // upper bytes of a negative sample.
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
    // Sample i at `rate` lies at i / rate seconds.
    return [=](int32_t i, int32_t c) {
        return only < 0 || c == only ? amplitude * std::sin(kTau * hz * i / rate) : 0.0;
    };
}

// What came out of the converter: a plane per output channel.
using Planes = std::vector<std::vector<double>>;

// samples counts the frames in each plane, and each plane is copied out at once. A failing ASSERT
// here ends only this call, not the test.
void Append(Planes& out, const std::optional<engine::PlanarSound>& converted, size_t channels) {
    out.resize(channels);
    ASSERT_TRUE(converted.has_value()) << "the conversion failed";
    const engine::PlanarSound& sound = *converted;
    if (sound.samples > 0) {
        ASSERT_NE(sound.planes, nullptr);
    }
    for (size_t c = 0; c < channels && sound.samples > 0; ++c)
        out[c].insert(out[c].end(), sound.planes[c], sound.planes[c] + sound.samples);
}

// Converts `input` in blocks whose sizes cycle through `blocks` (bytes).
Planes ConvertInBlocks(AudioFormatConverter& conv, const std::vector<uint8_t>& input,
                       const std::vector<size_t>& blocks, size_t channels) {
    Planes out(channels);
    size_t at = 0;
    // Block sizes cycle and the last block is cut to what is left, so 10 bytes in blocks of {4} go
    // in as 4, 4 and 2.
    for (size_t k = 0; at < input.size(); ++k) {
        size_t n = std::min(blocks[k % blocks.size()], input.size() - at);
        Append(out, conv.Convert(input.data() + at, n), channels);
        at += n;
    }
    return out;
}

// Amplitude of the `hz` component of `x`, skipping the first and last 10%.
double Amplitude(const std::vector<double>& x, double hz, int32_t rate) {
    // One bin of a Fourier sum: a sine of amplitude A sums to about A x N / 2 in size, so 2|sum|/N
    // gives A back. Trimming the first and last tenths keeps the filter's start and end out of the
    // sum.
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
    auto out = ConvertInBlocks(conv, in, {in.size()}, 1);
    // Each byte b comes out as (b - 128) / 128: 0x00 gives -1, 0xFF gives 127/128, 0x40 gives -0.5
    // and 0x81 gives 1/128.
    EXPECT_EQ(out[0], (std::vector<double>{-1.0, 0.0, 127.0 / 128, -0.5, 0.5, 1.0 / 128}));
}

TEST(AudioFormatConverter, ResamplesKeepingThePitch) {
    const int32_t in = 22050, outRate = 24000;
    WaveFormat f = Format(source::kWaveFormatPcm, 2, in, 16);
    AudioFormatConverter conv;
    ASSERT_EQ(conv.Open(f, 2, outRate), 0);
    // 88,200 bytes is 22,050 frames of 4 bytes, so the whole second goes in as one block.
    auto out = ConvertInBlocks(conv, MakePcm(f, in, Tone(1000, in)), {88200}, 2);
    // One second in gives one second out, less what the filter still holds.
    EXPECT_LE(out[0].size(), size_t{outRate});
    EXPECT_GE(out[0].size(), size_t{outRate - 100});
    EXPECT_EQ(out[1].size(), out[0].size());
    for (int32_t c = 0; c < 2; ++c) {
        const auto& x = out[c];
        EXPECT_NEAR(Amplitude(x, 1000, outRate), 0.5, 0.02) << "channel " << c;
        // Samples merely relabelled would put the tone at 1088 Hz.
        EXPECT_LT(Amplitude(x, 1000.0 * outRate / in, outRate), 0.02) << "channel " << c;
    }
}

// What the resampler's filter still holds comes out when the stream ends:
// the sound keeps its whole length.
TEST(AudioFormatConverter, FlushHandsOutTheEndOfTheSound) {
    // 80 frames at 8000 a second is 10 ms, and 4801 frames at 48,000 is an odd count. The expected
    // totals are frames x out / in, which gives 24,000, 240 and 2400.5 samples, each within one.
    struct Case { int32_t in, out, frames; } cases[] = {{22050, 24000, 22050}, {8000, 24000, 80}, {48000, 24000, 4801}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        WaveFormat f = Format(source::kWaveFormatPcm, 1, static_cast<uint32_t>(c.in), 16);
        AudioFormatConverter conv;
        ASSERT_EQ(conv.Open(f, 1, c.out), 0);
        // Blocks of 4000 bytes are 2000 frames of 16-bit mono.
        auto out = ConvertInBlocks(conv, MakePcm(f, c.frames, Tone(440, c.in)), {4000}, 1);
        const size_t before = out[0].size();
        Append(out, conv.Flush(), 1);
        EXPECT_GT(out[0].size(), before);
        EXPECT_NEAR(double(out[0].size()), double(c.frames) * c.out / c.in, 1.0);
        // A second Flush has nothing left to give and returns an empty result, not a failure.
        const auto again = conv.Flush();
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->samples, 0);
    }
}

TEST(AudioFormatConverter, DownmixesEverySourceChannel) {
    // Source channels are in the order of kMask51.
    enum { FL, FR, FC, LFE, BL, BR };
    struct Case {
        const char* what;
        WaveFormat source;
        int32_t outChannels;
        int32_t toneIn;
        // heardIn says which output channels should carry the tone put into source channel toneIn.
        // A plain 16-bit 6-channel format with no mask still puts the centre in both sides.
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
        {"float stereo, left to stereo", Format(source::kWaveFormatIeeeFloat, 2, 44100, 32), 2, FL, {true, false}},
        {"float centre to stereo",
         [] {
             auto f = Format(0xFFFE, 6, 48000, 32, kMask51);
             f.floatSamples = true;
             return f;
         }(),
         2, FC, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t rate = static_cast<int32_t>(c.source.samplesPerSec);
        AudioFormatConverter conv;
        // The output rate equals the input rate, so only the channel mix changes.
        ASSERT_EQ(conv.Open(c.source, c.outChannels, rate), 0);
        // A quarter second, rate / 4 frames, goes in as blocks of 1000 frames.
        auto out = ConvertInBlocks(conv, MakePcm(c.source, rate / 4, Tone(1000, rate, c.toneIn)),
                                   {static_cast<size_t>(c.source.blockAlign) * 1000}, c.outChannels);
        // Same rate: every frame comes out at once.
        std::vector<double> heard;
        for (int32_t o = 0; o < c.outChannels; ++o) {
            ASSERT_EQ(out[o].size(), static_cast<size_t>(rate / 4));
            heard.push_back(Amplitude(out[o], 1000, rate));
        }
        for (int32_t o = 0; o < c.outChannels; ++o) {
            // Above 0.05 counts as heard and below 0.001 as silent, and a tone heard on both sides
            // must reach them equally.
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

// Every speaker at full scale in phase: a downmix to mono must not go past
// full scale, whatever the sample kind (floats could carry it past 1). The
// stereo mix of surround sound is not scaled down: front, centre and
// surround add up to 1 + 2 x 0.707 on each side (the sound chain's limiter
// holds such peaks, not a smaller gain for every file).
TEST(AudioFormatConverter, AFullScaleDownmixStaysWithinFullScale) {
    WaveFormat floats51 = Format(0xFFFE, 6, 48000, 32, kMask51);
    floats51.floatSamples = true;
    const double mixed = 1 + 2 * std::sqrt(0.5);
    const struct Case {
        const char* what;
        WaveFormat source;
        int32_t outChannels;
        double leastPeak, mostPeak;
    } cases[] = {
        {"5.1 floats to stereo", floats51, 2, mixed - 0.01, mixed + 0.01},
        {"5.1 floats to mono", floats51, 1, 0.4, 1.0001},
        {"5.1 16-bit to stereo", Format(0xFFFE, 6, 48000, 16, kMask51), 2, mixed - 0.01, mixed + 0.01},
        {"float stereo to mono", Format(source::kWaveFormatIeeeFloat, 2, 48000, 32), 1, 0.4, 1.0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioFormatConverter conv;
        ASSERT_EQ(conv.Open(c.source, c.outChannels, 48000), 0);
        // Every source channel carries the same full-scale sine, 4800 frames or 0.1 s.
        const auto out = ConvertInBlocks(conv, MakePcm(c.source, 4800, [](int32_t i, int32_t) {
                                             return std::sin(kTau * 1000 * i / 48000);
                                         }),
                                         {static_cast<size_t>(c.source.blockAlign) * 1000}, c.outChannels);
        // Each plane's largest magnitude must stay at or under mostPeak and above leastPeak.
        for (const std::vector<double>& plane : out) {
            ASSERT_FALSE(plane.empty());
            double peak = 0;
            for (double x : plane) peak = std::max(peak, std::abs(x));
            EXPECT_LE(peak, c.mostPeak);
            EXPECT_GT(peak, c.leastPeak);  // still heard at a fair level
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
        {"float stereo 44100 to 48000", Format(source::kWaveFormatIeeeFloat, 2, 44100, 32), 2, 48000},
    };
    // Sizes in bytes that cut through samples and frames.
    const std::vector<size_t> oddBlocks = {1, 7, 333, 1001, 4097, 5, 19999};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double hz = 440;
        const auto rate = static_cast<int32_t>(c.source.samplesPerSec);
        auto input = MakePcm(c.source, rate, Tone(hz, rate));
        // Two converters are opened alike: one takes the whole second at once, and the other takes
        // blocks that split frames and samples.
        AudioFormatConverter whole, pieces;
        ASSERT_EQ(whole.Open(c.source, c.outChannels, c.outRate), 0);
        ASSERT_EQ(pieces.Open(c.source, c.outChannels, c.outRate), 0);
        const auto channels = static_cast<size_t>(c.outChannels);
        auto reference = ConvertInBlocks(whole, input, {input.size()}, channels);
        auto joined = ConvertInBlocks(pieces, input, oddBlocks, channels);

        // Nothing lost or doubled at the joins: the same samples as one call.
        for (size_t o = 0; o < channels; ++o) {
            ASSERT_GT(reference[o].size(), static_cast<size_t>(c.outRate) * 9 / 10);
            // The two lengths may differ by at most 64 samples.
            EXPECT_LE(joined[o].size() > reference[o].size() ? joined[o].size() - reference[o].size()
                                                             : reference[o].size() - joined[o].size(),
                      size_t{64});
            size_t common = std::min(reference[o].size(), joined[o].size());
            double worst = 0;
            for (size_t i = 0; i < common; ++i) worst = std::max(worst, std::abs(reference[o][i] - joined[o][i]));
            // Matching samples differ by at most 1/32768, one 16-bit step.
            EXPECT_LE(worst, 1.0 / 32768);
        }

        // And no step larger than the sine's own steepest slope, once the
        // filter has settled on the abrupt start.
        const auto& x = joined[0];
        double amplitude = 0;
        for (double v : x) amplitude = std::max(amplitude, std::abs(v));
        // A x sin(2 pi f t) sampled at rate moves at most A x 2 pi f / rate per sample, about
        // 0.0288 at 0.5, 440 Hz and 48,000. The quantum allows one step of the coarser source:
        // 2/128 for 8-bit, and 2/32768 for 16 bits and up.
        const double slope = amplitude * kTau * hz / c.outRate;
        const double quantum = 2.0 / (1 << (std::min<int>(c.source.bitsPerSample, 16) - 1));
        // The first 64 samples are skipped while the filter settles after the abrupt start.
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
    // The cases are 12-bit samples, no channels, a rate of 0, no output channels, an output rate
    // of 0, and a blockAlign of 3 or 6 where 2 x 16 bits need 4. After a refused Open, Convert and
    // Flush both give no value.
    for (const Case& c : cases) {
        AudioFormatConverter conv;
        EXPECT_EQ(conv.Open(c.source, c.outChannels, c.outRate), -1)
            << c.source.channels << " ch, " << c.source.bitsPerSample << " bits";
        uint8_t in[16] = {};
        EXPECT_FALSE(conv.Convert(in, sizeof in).has_value());
        EXPECT_FALSE(conv.Flush().has_value());
    }
}
