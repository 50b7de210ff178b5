#include "convert/audio_format_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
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
    if (f.formatTag == source::kWaveFormatExtensible && f.channelMask != 0 &&
        std::popcount(f.channelMask) == f.channels &&
        av_channel_layout_from_mask(&layout, f.channelMask) == 0)
        return layout;
    av_channel_layout_default(&layout, f.channels);
    return layout;
}

// -3 dB: the centre and the surrounds in a stereo mix.
constexpr double kMinus3dB = 0.70710678118654752;

// How much of a source speaker goes to the left and the right of a stereo
// mix: the front pair as it is, the centre and every surround 3 dB down on
// its own side, a speaker in the middle (back or top centre) 3 dB down on
// both, the LFE nowhere.
std::pair<double, double> StereoGains(AVChannel speaker) {
    switch (speaker) {
        case AV_CHAN_FRONT_LEFT: return {1, 0};
        case AV_CHAN_FRONT_RIGHT: return {0, 1};
        case AV_CHAN_FRONT_CENTER: return {kMinus3dB, kMinus3dB};
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2: return {0, 0};
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_FRONT_LEFT_OF_CENTER:
        case AV_CHAN_WIDE_LEFT:
        case AV_CHAN_SURROUND_DIRECT_LEFT:
        case AV_CHAN_TOP_FRONT_LEFT:
        case AV_CHAN_TOP_BACK_LEFT:
        case AV_CHAN_STEREO_LEFT: return {kMinus3dB, 0};
        case AV_CHAN_BACK_RIGHT:
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        case AV_CHAN_WIDE_RIGHT:
        case AV_CHAN_SURROUND_DIRECT_RIGHT:
        case AV_CHAN_TOP_FRONT_RIGHT:
        case AV_CHAN_TOP_BACK_RIGHT:
        case AV_CHAN_STEREO_RIGHT: return {0, kMinus3dB};
        default: return {kMinus3dB * kMinus3dB, kMinus3dB * kMinus3dB};
    }
}

// The stereo mix of a surround layout into `swr` (two rows, one column per
// source channel).
bool SetStereoMix(SwrContext* swr, const AVChannelLayout& in) {
    const int channels = in.nb_channels;
    std::vector<double> matrix(2 * static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const auto [left, right] = StereoGains(av_channel_layout_channel_from_index(&in, static_cast<unsigned>(c)));
        matrix[static_cast<size_t>(c)] = left;
        matrix[static_cast<size_t>(channels + c)] = right;
    }
    return swr_set_matrix(swr, matrix.data(), channels) >= 0;
}

}  // namespace

AudioFormatConverter::AudioFormatConverter() = default;

AudioFormatConverter::~AudioFormatConverter() = default;

int32_t AudioFormatConverter::Open(const source::WaveFormat& format, int32_t outputChannels,
                                   int32_t outputRate) {
    Close();
    const int32_t channels = format.channels;
    const int32_t bits = format.bitsPerSample;
    if (channels < 1 || channels > kMaxChannels || format.samplesPerSec == 0 ||
        format.samplesPerSec > INT32_MAX || outputChannels < 1 || outputChannels > kMaxChannels ||
        outputRate <= 0)
        return -1;
    const bool floats = format.floatSamples;
    if (floats ? bits != 32 : bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
    const int32_t packedBlock = channels * bits / 8;
    if (format.blockAlign != 0 && format.blockAlign != packedBlock) return -1;

    source::WaveFormat f = format;
    f.blockAlign = static_cast<uint16_t>(packedBlock);
    // 24-bit samples are widened to 32 bits first.
    const bool widens = bits == 24;
    AVSampleFormat inFormat = AV_SAMPLE_FMT_S32;
    if (floats)
        inFormat = AV_SAMPLE_FMT_FLT;
    else if (!widens)
        inFormat = bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;

    AVChannelLayout inLayout = SourceLayout(f);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outputChannels);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, outputRate, &inLayout,
                                 inFormat, static_cast<int>(f.samplesPerSec), 0, nullptr);
    media::SwrPtr swr(raw);
    const bool surround = channels > 2 && outputChannels == 2;
    const bool mixed = rc >= 0 && swr && surround && SetStereoMix(swr.get(), inLayout);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // Any other downmix keeps the sum of each output channel's gains at 1
    // at most, so full-scale sources cannot go past full scale (float
    // output alone would leave the gains as they are).
    if (rc < 0 || !swr || (surround && !mixed) ||
        (!surround && av_opt_set_double(swr.get(), "rematrix_maxval", 1.0, 0) < 0) || swr_init(swr.get()) < 0)
        return -1;
    mixesSurround_ = surround;

    swr_ = std::move(swr);
    source_ = f;
    outputChannels_ = outputChannels;
    widens_ = widens;
    output_.assign(static_cast<size_t>(outputChannels), {});
    planes_.assign(static_cast<size_t>(outputChannels), nullptr);
    return 0;
}

const uint8_t* AudioFormatConverter::Readable(const uint8_t* data, size_t frames) {
    if (!widens_) return data;
    // Little-endian 24-bit samples into the upper bytes of 32-bit ones.
    widened_.resize(frames * static_cast<size_t>(source_.channels));
    for (size_t i = 0; i < widened_.size(); ++i) {
        const uint8_t* s = data + 3 * i;
        widened_[i] = static_cast<int32_t>(static_cast<uint32_t>(s[0]) << 8 |
                                           static_cast<uint32_t>(s[1]) << 16 |
                                           static_cast<uint32_t>(s[2]) << 24);
    }
    return reinterpret_cast<const uint8_t*>(widened_.data());
}

std::optional<PlanarSound> AudioFormatConverter::Convert(const uint8_t* input, size_t inputBytes) {
    if (!swr_) return std::nullopt;
    const uint8_t* data = input;
    size_t bytes = inputBytes;
    if (!carry_.empty()) {
        staging_.assign(carry_.begin(), carry_.end());
        if (bytes > 0) staging_.insert(staging_.end(), input, input + bytes);
        data = staging_.data();
        bytes = staging_.size();
    }
    const auto block = static_cast<size_t>(source_.blockAlign);
    const size_t frames = bytes / block;
    carry_.assign(data + frames * block, data + bytes);
    // An empty input still lets out what the resampler has ready; a null
    // input would mean "end of stream" to it.
    static const uint8_t kNoInput = 0;
    return Resample(frames > 0 ? Readable(data, frames) : &kNoInput, frames);
}

std::optional<PlanarSound> AudioFormatConverter::Flush() {
    if (!swr_) return std::nullopt;
    return Resample(nullptr, 0);
}

std::optional<PlanarSound> AudioFormatConverter::Resample(const uint8_t* in, size_t frames) {
    const int inCount = static_cast<int>(std::min<size_t>(frames, INT32_MAX));
    const int room = swr_get_out_samples(swr_.get(), inCount);
    if (room < 0) return std::nullopt;
    if (room == 0) return PlanarSound{};
    for (size_t c = 0; c < output_.size(); ++c) {
        if (output_[c].size() < static_cast<size_t>(room)) output_[c].resize(static_cast<size_t>(room));
        planes_[c] = output_[c].data();
    }
    const int got = swr_convert(swr_.get(), reinterpret_cast<uint8_t**>(planes_.data()), room,
                                in != nullptr ? &in : nullptr, inCount);
    if (got < 0) return std::nullopt;
    return PlanarSound{planes_.data(), got};
}

void AudioFormatConverter::Close() {
    swr_.reset();
    source_ = source::WaveFormat{};
    outputChannels_ = 0;
    widens_ = false;
    mixesSurround_ = false;
    carry_.clear();
    staging_.clear();
    widened_.clear();
    output_.clear();
    planes_.clear();
}

}  // namespace engine
