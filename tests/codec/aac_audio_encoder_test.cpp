#include "codec/aac_audio_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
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

// Interleaved 16-bit PCM: every channel a different mix of three tones.
std::vector<int16_t> ToneMix(int32_t rate, int32_t channels, int32_t frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    const double tau = 2 * std::numbers::pi;
    for (int32_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        for (int32_t c = 0; c < channels; ++c) {
            double v = 0.30 * std::sin(tau * (440.0 + 110 * c) * t) +
                       0.20 * std::sin(tau * 1000.0 * t + c) +
                       0.10 * std::sin(tau * (3000.0 - 500 * c) * t);
            pcm[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(v * 32767));
        }
    }
    return pcm;
}

std::vector<std::vector<uint8_t>> SplitRecords(const uint8_t* bytes, int32_t length) {
    std::vector<std::vector<uint8_t>> frames;
    int32_t pos = 0;
    while (pos < length) {
        EXPECT_LE(pos + 2, length) << "record length cut off";
        if (pos + 2 > length) break;
        int32_t n = bytes[pos] | bytes[pos + 1] << 8;
        EXPECT_GT(n, 0);
        EXPECT_LE(pos + 2 + n, length) << "record runs past the returned length";
        if (n <= 0 || pos + 2 + n > length) break;
        frames.emplace_back(bytes + pos + 2, bytes + pos + 2 + n);
        pos += 2 + n;
    }
    return frames;
}

// Feeds PCM in blocks of `blockBytes` and collects every frame written.
std::vector<std::vector<uint8_t>> EncodeAll(AacAudioEncoder& enc, const std::vector<int16_t>& pcm,
                                            size_t blockBytes) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    size_t total = pcm.size() * 2;
    std::vector<uint8_t> out(1 << 16);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at < total; at += blockBytes) {
        size_t n = std::min(blockBytes, total - at);
        int32_t got = enc.Encode(bytes + at, n, out.data(), out.size(), nullptr);
        for (auto& f : SplitRecords(out.data(), got)) frames.push_back(std::move(f));
    }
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
    ASSERT_EQ(enc.Initialize(), 0);
    ASSERT_EQ(enc.Open(Params(48000, 2, 128)), 0);
    ASSERT_EQ(enc.inputSamples(), 2048);  // 4096 bytes a frame
    std::vector<int16_t> pcm = ToneMix(48000, 2, 8192);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    std::vector<uint8_t> out(1 << 16);

    // 10000 bytes make two frames (8192 bytes) and leave 1808 behind; the
    // encoder holds the first frame back for its look-ahead.
    int32_t got = enc.Encode(bytes, 10000, out.data(), out.size(), nullptr);
    auto frames = SplitRecords(out.data(), got);
    EXPECT_GE(frames.size(), 1u);
    EXPECT_LE(frames.size(), 2u);
    // 1808 + 1000 + 1287 = 4095: still one byte short of a frame.
    EXPECT_EQ(enc.Encode(bytes + 10000, 1000, out.data(), out.size(), nullptr), 0);
    EXPECT_EQ(enc.Encode(bytes + 11000, 1287, out.data(), out.size(), nullptr), 0);
    got = enc.Encode(bytes + 12287, 1, out.data(), out.size(), nullptr);
    EXPECT_EQ(SplitRecords(out.data(), got).size(), 1u);
}

TEST(AacAudioEncoder, FrameThatDoesNotFitIsDroppedWithoutOverrun) {
    AacAudioEncoder enc;
    ASSERT_EQ(enc.Open(Params(48000, 2, 128)), 0);
    std::vector<int16_t> pcm = ToneMix(48000, 2, 4096);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    std::vector<uint8_t> out(64, 0xAB);
    // Four frames into 16 bytes of room: nothing fits, nothing beyond is touched.
    EXPECT_EQ(enc.Encode(bytes, pcm.size() * 2, out.data(), 16, nullptr), 0);
    for (size_t i = 16; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << "byte " << i;
    // The encoder goes on afterwards.
    std::vector<uint8_t> big(1 << 16);
    EXPECT_GT(enc.Encode(bytes, 4096, big.data(), big.size(), nullptr), 0);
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
        ASSERT_EQ(enc.Open(Params(c.rate, c.channels, 64)), 0);
        EXPECT_EQ(enc.inputSamples(), 1024 * c.channels);
        ASSERT_EQ(enc.GetDecoderConfig(&config), 2);
        EXPECT_EQ(config[0], c.b0);
        EXPECT_EQ(config[1], c.b1);
    }
}

TEST(AacAudioEncoder, OpenRefusesUnusableParameters) {
    settings::AudioJobParams cases[] = {Params(48000, 0, 128), Params(0, 2, 128),
                                        Params(48000, 2, 0), Params(22222, 2, 128)};
    for (const auto& p : cases) {
        AacAudioEncoder enc;
        EXPECT_EQ(enc.Open(p), -1) << p.sampleRate << " Hz " << p.channels << " ch";
        std::vector<uint8_t> out(64);
        int16_t pcm[8] = {};
        EXPECT_EQ(enc.Encode(reinterpret_cast<const uint8_t*>(pcm), sizeof pcm, out.data(),
                             out.size(), nullptr),
                  0);
    }
}

TEST(AacAudioEncoder, DecodedSoundMatchesTheInput) {
    struct Case {
        int32_t rate, channels, kbps;
    } cases[] = {{48000, 2, 128}, {24000, 1, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.kbps);
        AacAudioEncoder enc;
        ASSERT_EQ(enc.Open(Params(c.rate, c.channels, c.kbps)), 0);
        const int32_t frames = c.rate;  // one second
        std::vector<int16_t> pcm = ToneMix(c.rate, c.channels, frames);
        // Odd blocks, so that samples and frames are split across calls.
        auto packets = EncodeAll(enc, pcm, 3001);
        // Ending the stream hands out the frames still held back.
        std::vector<uint8_t> tail(1 << 16);
        int32_t got = enc.Flush(tail.data(), tail.size());
        for (auto& f : SplitRecords(tail.data(), got)) packets.push_back(std::move(f));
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
        ASSERT_GE(decoded[0].size(), priming + static_cast<size_t>(frames));
        const auto end = static_cast<size_t>(frames);
        for (int32_t ch = 0; ch < c.channels; ++ch) {
            double signal = 0, noise = 0;
            for (size_t i = onset; i < end; ++i) {
                double x = pcm[i * c.channels + ch] / 32768.0;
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
    ASSERT_EQ(enc.Open(Params(48000, 1, 64)), 0);
    std::vector<int16_t> pcm = ToneMix(48000, 1, 1500);  // one frame and a half
    std::vector<uint8_t> out(1 << 16);
    EXPECT_EQ(enc.Encode(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2,
                         out.data(), out.size(), nullptr),
              0);
    // Priming, the whole frame and the half frame completed with silence.
    int32_t got = enc.Flush(out.data(), out.size());
    EXPECT_EQ(SplitRecords(out.data(), got).size(), 3u);
    // What an edit list needs to present exactly the sound given.
    EXPECT_EQ(enc.delay(), 1024);
    EXPECT_EQ(enc.samplesTaken(), 1500);
    EXPECT_EQ(enc.Flush(out.data(), out.size()), 0);
    EXPECT_EQ(enc.Encode(reinterpret_cast<const uint8_t*>(pcm.data()), 4096, out.data(),
                         out.size(), nullptr),
              0);
}
