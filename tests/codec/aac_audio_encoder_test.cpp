#include "codec/aac_audio_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

using codec::AacAudioEncoder;

namespace {

settings::AudioJobParams Params(int32_t rate, int32_t channels, int32_t kbps) {
    settings::AudioJobParams p;
    p.sampleRate = rate;
    p.channels = channels;
    p.bitrateKbps = kbps;
    return p;
}

// One plane of samples per channel, each a different mix of three tones,
// in the steps of a 16-bit source. (This encoder's fidelity on pure tones
// swings by several dB with changes below the 16th bit, so the quality
// floor below is checked on the samples a 16-bit file gives.)
using Planes = std::vector<std::vector<float>>;

Planes ToneMix(int32_t rate, int32_t channels, int32_t samples) {
    Planes planes(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(samples)));
    const double tau = 2 * std::numbers::pi;
    for (int32_t i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / rate;
        for (int32_t c = 0; c < channels; ++c) {
            double v = 0.30 * std::sin(tau * (440.0 + 110 * c) * t) + 0.20 * std::sin(tau * 1000.0 * t + c) +
                       0.10 * std::sin(tau * (3000.0 - 500 * c) * t);
            planes[c][i] = static_cast<float>(static_cast<double>(std::lround(v * 32767)) / 32768.0);
        }
    }
    return planes;
}

// Hands `samples` of each plane, from `at` on, to the encoder; a copy of
// each frame it hands out.
std::vector<std::vector<uint8_t>> Feed(AacAudioEncoder& enc, const Planes& planes, size_t at, int32_t samples) {
    std::vector<const float*> from;
    for (const auto& plane : planes) from.push_back(plane.data() + at);
    std::vector<std::vector<uint8_t>> frames;
    for (const std::span<const uint8_t> f : enc.Encode(from.data(), samples)) frames.emplace_back(f.begin(), f.end());
    return frames;
}

std::vector<std::vector<uint8_t>> Copies(codec::EncodedFrames handed) {
    std::vector<std::vector<uint8_t>> frames;
    for (const std::span<const uint8_t> f : handed) {
        EXPECT_FALSE(f.empty());
        frames.emplace_back(f.begin(), f.end());
    }
    return frames;
}

// Feeds the planes in blocks of `block` samples and collects every frame.
std::vector<std::vector<uint8_t>> EncodeAll(AacAudioEncoder& enc, const Planes& planes, int32_t block) {
    const auto total = static_cast<int32_t>(planes[0].size());
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t at = 0; at < total; at += block)
        for (auto& f : Feed(enc, planes, static_cast<size_t>(at), std::min(block, total - at)))
            frames.push_back(std::move(f));
    return frames;
}

struct DecoderDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// Decodes raw frames with the given configuration; planar output per channel.
std::vector<std::vector<float>> Decode(const std::vector<std::vector<uint8_t>>& frames,
                                       const uint8_t* config, int32_t configLength) {
    const AVCodec* aac = avcodec_find_decoder(AV_CODEC_ID_AAC);
    std::unique_ptr<AVCodecContext, DecoderDeleter> ctx(avcodec_alloc_context3(aac));
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(configLength) +
                                                      AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx->extradata, config, static_cast<size_t>(configLength));
    ctx->extradata_size = configLength;
    EXPECT_EQ(avcodec_open2(ctx.get(), aac, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::vector<float>> channels;
    for (const auto& f : frames) {
        EXPECT_EQ(av_new_packet(packet, static_cast<int>(f.size())), 0);
        std::memcpy(packet->data, f.data(), f.size());
        EXPECT_EQ(avcodec_send_packet(ctx.get(), packet), 0);
        av_packet_unref(packet);
        while (avcodec_receive_frame(ctx.get(), frame) == 0) {
            EXPECT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
            channels.resize(static_cast<size_t>(frame->ch_layout.nb_channels));
            for (size_t c = 0; c < channels.size(); ++c) {
                auto* p = reinterpret_cast<const float*>(frame->extended_data[c]);
                channels[c].insert(channels[c].end(), p, p + frame->nb_samples);
            }
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return channels;
}

}  // namespace

TEST(AacAudioEncoder, GathersWholeFramesAndKeepsTheRest) {
    AacAudioEncoder enc;
    ASSERT_TRUE(enc.Open(Params(48000, 2, 128)).ok());
    ASSERT_EQ(enc.frameSamples(), 1024);
    const Planes tones = ToneMix(48000, 2, 4096);

    // 2500 samples make two frames and leave 452 behind; the encoder holds
    // the first frame back for its look-ahead.
    const auto frames = Feed(enc, tones, 0, 2500);
    EXPECT_GE(frames.size(), 1u);
    EXPECT_LE(frames.size(), 2u);
    // 452 + 500 + 71 = 1023: still one sample short of a frame.
    EXPECT_TRUE(Feed(enc, tones, 2500, 500).empty());
    EXPECT_TRUE(Feed(enc, tones, 3000, 71).empty());
    EXPECT_EQ(Feed(enc, tones, 3071, 1).size(), 1u);
}

TEST(AacAudioEncoder, DecoderConfigurationIsTheAudioSpecificConfig) {
    struct Case {
        int32_t rate, channels;
        uint8_t b0, b1;
    } cases[] = {{48000, 2, 0x11, 0x90}, {44100, 2, 0x12, 0x10}, {24000, 1, 0x13, 0x08},
                 {32000, 1, 0x12, 0x88}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch");
        AacAudioEncoder enc;
        const uint8_t* config = nullptr;
        EXPECT_EQ(enc.GetDecoderConfig(&config), 0);
        EXPECT_EQ(enc.frameSamples(), 0);
        ASSERT_TRUE(enc.Open(Params(c.rate, c.channels, 64)).ok());
        EXPECT_EQ(enc.frameSamples(), 1024);
        ASSERT_EQ(enc.GetDecoderConfig(&config), 2);
        EXPECT_EQ(config[0], c.b0);
        EXPECT_EQ(config[1], c.b1);
    }
}

TEST(AacAudioEncoder, OpenRefusesUnusableParameters) {
    settings::AudioJobParams cases[] = {Params(48000, 0, 128), Params(0, 2, 128),
                                        Params(48000, 2, 0), Params(22222, 2, 128)};
    const Planes tones = ToneMix(48000, 2, 4096);
    for (const auto& p : cases) {
        AacAudioEncoder enc;
        EXPECT_EQ(enc.Open(p).error, EINVAL) << p.sampleRate << " Hz " << p.channels << " ch";
        EXPECT_TRUE(Feed(enc, tones, 0, 4096).empty());
        EXPECT_TRUE(enc.Flush().empty());
    }
}

TEST(AacAudioEncoder, DecodedSoundMatchesTheInput) {
    struct Case {
        int32_t rate, channels, kbps;
    } cases[] = {{48000, 2, 128}, {24000, 1, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.kbps);
        AacAudioEncoder enc;
        ASSERT_TRUE(enc.Open(Params(c.rate, c.channels, c.kbps)).ok());
        const int32_t samples = c.rate;  // one second
        const Planes tones = ToneMix(c.rate, c.channels, samples);
        // Odd blocks, so that frames are split across calls.
        auto packets = EncodeAll(enc, tones, 751);
        // Ending the stream hands out the frames still held back.
        for (auto& f : Copies(enc.Flush())) packets.push_back(std::move(f));
        const uint8_t* config = nullptr;
        int32_t configLength = enc.GetDecoderConfig(&config);
        auto decoded = Decode(packets, config, configLength);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(c.channels));

        // The whole bit rate is shared by the channels.
        size_t bytes = 0;
        for (const auto& p : packets) bytes += p.size();
        double seconds = static_cast<double>(packets.size()) * 1024 / c.rate;
        double kbps = static_cast<double>(bytes) * 8 / seconds / 1000;
        EXPECT_GT(kbps, 0.85 * c.kbps);
        EXPECT_LT(kbps, 1.10 * c.kbps);

        // The decoder's output starts with one frame of encoder priming; the
        // two frames after it carry the tones' abrupt onset and are skipped.
        const size_t priming = 1024, onset = 2048;
        ASSERT_GE(decoded[0].size(), priming + static_cast<size_t>(samples));
        const auto end = static_cast<size_t>(samples);
        for (int32_t ch = 0; ch < c.channels; ++ch) {
            double signal = 0, noise = 0;
            for (size_t i = onset; i < end; ++i) {
                double x = tones[ch][i];
                double y = decoded[ch][i + priming];
                signal += x * x;
                noise += (x - y) * (x - y);
            }
            double snr = 10 * std::log10(signal / std::max(noise, 1e-12));
            EXPECT_GE(snr, 20.0) << "channel " << ch;
        }
    }
}

TEST(AacAudioEncoder, FlushEndsTheStream) {
    AacAudioEncoder enc;
    ASSERT_TRUE(enc.Open(Params(48000, 1, 64)).ok());
    const Planes tones = ToneMix(48000, 1, 1500);  // one frame and a half
    EXPECT_TRUE(Feed(enc, tones, 0, 1500).empty());
    // Priming, the whole frame and the half frame completed with silence.
    EXPECT_EQ(Copies(enc.Flush()).size(), 3u);
    // What an edit list needs to present exactly the sound given.
    EXPECT_EQ(enc.delay(), 1024);
    EXPECT_EQ(enc.samplesTaken(), 1500);
    EXPECT_TRUE(enc.Flush().empty());
    EXPECT_TRUE(Feed(enc, tones, 0, 1024).empty());
}
