/*
 * Converts interleaved integer PCM to interleaved signed 16-bit samples through a libswresample
 * context built once by Open. Open checks the source, stores it with blockAlign forced to the
 * packed frame size, and sets up the resampler. Convert feeds only whole frames: a trailing
 * partial frame waits in carry_ and is joined to the next input in staging_, and 24-bit data
 * passes through Readable into widened_. Flush drains the resampler, and Close resets every member
 * so Open can run again.
 */
#include "engine/audio_format_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace engine {

namespace {

// Most channels a source may have (the resampler's own limit).
constexpr int32_t kMaxChannels = 64;

// Speaker layout of the source: its mask when it names one position per
// channel (wave masks and the library's layout masks share their bits),
// otherwise the usual layout for the channel count.
AVChannelLayout SourceLayout(const source::WaveFormat& f) {
    AVChannelLayout layout{};
    // The mask is used only when every condition holds; otherwise the default layout is used. For
    // example, mask 0x3 with 2 channels gives the mask's layout, while mask 0x3F with 2 channels
    // falls back to the default stereo layout.
    if (f.formatTag == source::kWaveFormatExtensible && f.channelMask != 0 &&
        std::popcount(f.channelMask) == f.channels &&
        av_channel_layout_from_mask(&layout, f.channelMask) == 0)
        return layout;
    av_channel_layout_default(&layout, f.channels);
    return layout;
}

}  // namespace

AudioFormatConverter::AudioFormatConverter() = default;

AudioFormatConverter::~AudioFormatConverter() = default;

int32_t AudioFormatConverter::Open(const source::WaveFormat& format, int32_t outputChannels,
                                   int32_t outputRate) {
    // Closing first means that a failed Open leaves the converter closed, so Convert and Flush
    // then return 0.
    Close();
    const int32_t channels = format.channels;
    const int32_t bits = format.bitsPerSample;
    // The rate is later cast to int, so a rate above INT32_MAX is refused here.
    if (channels < 1 || channels > kMaxChannels || format.samplesPerSec == 0 ||
        format.samplesPerSec > INT32_MAX || outputChannels < 1 || outputChannels > kMaxChannels ||
        outputRate <= 0)
        return -1;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
    // Example: 6 channels of 24 bits give 6 * 24 / 8 = 18 bytes. A blockAlign of 0 is accepted and
    // replaced by this value, but any other value (such as a padded container) is refused.
    const int32_t packedBlock = channels * bits / 8;
    if (format.blockAlign != 0 && format.blockAlign != packedBlock) return -1;

    source::WaveFormat f = format;
    f.blockAlign = static_cast<uint16_t>(packedBlock);
    // 24-bit samples are widened to 32 bits first.
    const bool widens = bits == 24;
    // Widened 24-bit data and real 32-bit data are both read as S32.
    AVSampleFormat inFormat = AV_SAMPLE_FMT_S32;
    if (!widens) inFormat = bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 16 ? AV_SAMPLE_FMT_S16
                                                                      : AV_SAMPLE_FMT_S32;

    AVChannelLayout inLayout = SourceLayout(f);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outputChannels);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, outputRate, &inLayout,
                                 inFormat, static_cast<int>(f.samplesPerSec), 0, nullptr);
    media::SwrPtr swr(raw);
    // Both layouts are released on the failure path as well as on success.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (rc < 0 || !swr || swr_init(swr.get()) < 0) return -1;

    swr_ = std::move(swr);
    source_ = f;
    outputChannels_ = outputChannels;
    widens_ = widens;
    return 0;
}

const uint8_t* AudioFormatConverter::Readable(const uint8_t* data, size_t frames) {
    if (!widens_) return data;
    // Little-endian 24-bit samples into the upper bytes of 32-bit ones.
    widened_.resize(frames * static_cast<size_t>(source_.channels));
    for (size_t i = 0; i < widened_.size(); ++i) {
        const uint8_t* s = data + 3 * i;
        // The source's three bytes fill bits 8 to 31, so the sign lands in the top bit and full
        // scale matches S32. Example: bytes 01 02 03 become 0x03020100. Each source sample is 3
        // bytes, so sample i starts at byte 3*i.
        widened_[i] = static_cast<int32_t>(static_cast<uint32_t>(s[0]) << 8 |
                                           static_cast<uint32_t>(s[1]) << 16 |
                                           static_cast<uint32_t>(s[2]) << 24);
    }
    return reinterpret_cast<const uint8_t*>(widened_.data());
}

int32_t AudioFormatConverter::Convert(uint8_t* output, size_t outputCapacity,
                                      const uint8_t* input, size_t inputBytes) {
    if (!swr_) return 0;
    const uint8_t* data = input;
    size_t bytes = inputBytes;
    // The held-back partial frame goes in front of the new bytes. Example: with a block of 4, a
    // carry of 2 bytes and 10 new bytes, 12 bytes give 3 frames and leave no carry.
    if (!carry_.empty()) {
        staging_.assign(carry_.begin(), carry_.end());
        if (bytes > 0) staging_.insert(staging_.end(), input, input + bytes);
        data = staging_.data();
        bytes = staging_.size();
    }
    const auto block = static_cast<size_t>(source_.blockAlign);
    const size_t frames = bytes / block;
    // The remainder is saved before conversion, so the next call starts on a frame boundary.
    carry_.assign(data + frames * block, data + bytes);

    // An empty input still lets output held back by a full buffer come out;
    // a null input would mean "end of stream" to the resampler.
    static const uint8_t kNoInput = 0;
    const uint8_t* in = frames > 0 ? Readable(data, frames) : &kNoInput;
    const auto outFrameBytes = static_cast<size_t>(outputChannels_) * 2;
    // The capacity is counted in whole output frames of outputChannels * 2 bytes. Example: 2
    // channels and 4097 bytes give 1024 frames; a capacity smaller than one frame gives 0.
    const int outCount = static_cast<int>(std::min<size_t>(outputCapacity / outFrameBytes, INT32_MAX));
    uint8_t* out = output;
    int got = swr_convert(swr_.get(), &out, outCount, &in,
                          static_cast<int>(frames));
    // A resampler error is reported as 0 bytes written.
    if (got <= 0) return 0;
    return static_cast<int32_t>(static_cast<size_t>(got) * outFrameBytes);
}

int32_t AudioFormatConverter::Flush(uint8_t* output, size_t outputCapacity) {
    if (!swr_) return 0;
    const auto outFrameBytes = static_cast<size_t>(outputChannels_) * 2;
    const int outCount = static_cast<int>(std::min<size_t>(outputCapacity / outFrameBytes, INT32_MAX));
    uint8_t* out = output;
    // Unlike Convert, this passes a null input, which makes the resampler give out the samples it
    // was holding back.
    const int got = swr_convert(swr_.get(), &out, outCount, nullptr, 0);
    if (got <= 0) return 0;
    return static_cast<int32_t>(static_cast<size_t>(got) * outFrameBytes);
}

void AudioFormatConverter::Close() {
    swr_.reset();
    source_ = source::WaveFormat{};
    outputChannels_ = 0;
    widens_ = false;
    carry_.clear();
    staging_.clear();
    widened_.clear();
}

}  // namespace engine
