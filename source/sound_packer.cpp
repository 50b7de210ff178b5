/*
 * Turns decoded sound frames into interleaved bytes of one fixed WaveFormat. ChooseFormat derives
 * that format from a decoder, and Init fixes the target sample format and channel layout. Pack
 * then either copies a frame that already matches or passes it through a resampler, which is
 * rebuilt whenever the input format, rate or layout changes. Drain flushes what the resampler
 * still holds, and DurationOf times a packed block from its byte count.
 */
#include "source/sound_packer.h"

#include <cstring>
#include <limits>

#include "media/ticks.h"

namespace source {

namespace {

// The channel layout a frame or decoder states, or the usual one for its
// channel count when it states no order.
AVChannelLayout UsableLayout(const AVChannelLayout& stated) {
    AVChannelLayout layout{};
    if (stated.order == AV_CHANNEL_ORDER_NATIVE || stated.order == AV_CHANNEL_ORDER_CUSTOM ||
        stated.order == AV_CHANNEL_ORDER_AMBISONIC)
        av_channel_layout_copy(&layout, &stated);
    else
        av_channel_layout_default(&layout, stated.nb_channels);
    return layout;
}

}  // namespace

SoundPacker::SoundPacker() = default;

SoundPacker::~SoundPacker() {
    av_channel_layout_uninit(&layout_);
    av_channel_layout_uninit(&swrLayout_);
}

std::optional<WaveFormat> SoundPacker::ChooseFormat(const AVCodecContext& decoder) {
    const int channels = decoder.ch_layout.nb_channels;
    if (decoder.sample_rate <= 0 || channels <= 0 || channels > 32) return std::nullopt;

    uint16_t bits = 16;
    uint16_t validBits = 16;
    bool floats = false;
    // Planar formats map to their packed forms; double becomes 32-bit float, and any other format,
    // S16 included, gets 16 bits.
    switch (av_get_packed_sample_fmt(decoder.sample_fmt)) {
        case AV_SAMPLE_FMT_U8: bits = validBits = 8; break;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL:
            bits = validBits = 32;
            floats = true;
            break;
        case AV_SAMPLE_FMT_S32:
            bits = 32;
            // S32 with a stated raw width of 17 to 32 bits keeps that width as the valid bits, so
            // 24 gives 32-bit containers with 24 valid bits.
            validBits = decoder.bits_per_raw_sample > 16 && decoder.bits_per_raw_sample <= 32
                            ? static_cast<uint16_t>(decoder.bits_per_raw_sample)
                            : uint16_t{32};
            break;
        default: break;  // 16-bit, and what becomes 16-bit
    }

    WaveFormat wf;
    wf.channels = static_cast<uint16_t>(channels);
    wf.samplesPerSec = static_cast<uint32_t>(decoder.sample_rate);
    wf.bitsPerSample = bits;
    // Six 16-bit channels at 48000 give blockAlign 12 and avgBytesPerSec 576000, and they take the
    // extensible form because of the channel count.
    wf.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    wf.avgBytesPerSec = wf.samplesPerSec * wf.blockAlign;
    wf.floatSamples = floats;
    if (channels > 2 || (bits > 16 && !floats)) {
        wf.formatTag = kWaveFormatExtensible;
        wf.validBitsPerSample = validBits;
        AVChannelLayout layout = UsableLayout(decoder.ch_layout);
        // Only a native-order layout has a bit mask; its low 32 bits become the channel mask, and
        // other orders give 0.
        wf.channelMask = layout.order == AV_CHANNEL_ORDER_NATIVE
                             ? static_cast<uint32_t>(layout.u.mask & 0xFFFFFFFFu)
                             : 0;
        av_channel_layout_uninit(&layout);
    } else {
        wf.formatTag = floats ? kWaveFormatIeeeFloat : kWaveFormatPcm;
    }
    return wf;
}

bool SoundPacker::Init(const WaveFormat& format) {
    switch (format.bitsPerSample) {
        case 8: sampleFormat_ = AV_SAMPLE_FMT_U8; break;
        case 16: sampleFormat_ = AV_SAMPLE_FMT_S16; break;
        case 32: sampleFormat_ = format.floatSamples ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S32; break;
        default: return false;
    }
    if (format.channels == 0 || format.samplesPerSec == 0 || format.samplesPerSec > INT32_MAX)
        return false;
    format_ = format;
    av_channel_layout_uninit(&layout_);
    // A mask that fails, or that names a different channel count than the format, is replaced by
    // the default layout for that count.
    if (format.channelMask != 0) {
        if (av_channel_layout_from_mask(&layout_, format.channelMask) < 0 ||
            layout_.nb_channels != format.channels)
            av_channel_layout_default(&layout_, format.channels);
    } else {
        av_channel_layout_default(&layout_, format.channels);
    }
    return true;
}

bool SoundPacker::Pack(const AVFrame& frame, std::vector<uint8_t>* out) {
    if (frame.nb_samples <= 0) return false;
    AVChannelLayout inLayout = UsableLayout(frame.ch_layout);
    const auto inFormat = static_cast<AVSampleFormat>(frame.format);
    // Once a resampler exists, every frame goes through it, so later frames never bypass samples
    // it may still hold.
    const bool same = inFormat == sampleFormat_ && frame.sample_rate == static_cast<int>(format_.samplesPerSec) &&
                      inLayout.nb_channels == format_.channels && !swr_;
    if (same) {
        av_channel_layout_uninit(&inLayout);
        // A matching format is packed, so data[0] holds all channels interleaved; 1024 stereo
        // 16-bit samples copy 4096 bytes.
        out->resize(static_cast<size_t>(frame.nb_samples) * format_.blockAlign);
        std::memcpy(out->data(), frame.data[0], out->size());
        return true;
    }
    if (!swr_ || swrFormat_ != inFormat || swrRate_ != frame.sample_rate ||
        av_channel_layout_compare(&swrLayout_, &inLayout) != 0) {
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &layout_, sampleFormat_, static_cast<int>(format_.samplesPerSec),
                                &inLayout, inFormat, frame.sample_rate, 0, nullptr) < 0) {
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        swr_.reset(raw);
        if (swr_init(swr_.get()) < 0) {
            // A resampler that fails to initialise is dropped, so the next frame builds a new one
            // or, if the input now matches, is copied directly.
            swr_.reset();
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        swrFormat_ = inFormat;
        swrRate_ = frame.sample_rate;
        av_channel_layout_uninit(&swrLayout_);
        av_channel_layout_copy(&swrLayout_, &inLayout);
    }
    av_channel_layout_uninit(&inLayout);
    return Convert(frame.extended_data, frame.nb_samples, out);
}

bool SoundPacker::Drain(std::vector<uint8_t>* out) {
    if (!swr_) return false;
    // A null input with no samples asks the resampler to flush; without a resampler there is
    // nothing to drain.
    return Convert(nullptr, 0, out);
}

bool SoundPacker::Convert(const uint8_t* const* input, int inputSamples, std::vector<uint8_t>* out) {
    // The bound covers the new input plus what the resampler holds; the block is sized for it,
    // then cut to the count actually produced.
    const int room = swr_get_out_samples(swr_.get(), inputSamples);
    if (room <= 0) return false;
    out->resize(static_cast<size_t>(room) * format_.blockAlign);
    uint8_t* dst = out->data();
    const int made = swr_convert(swr_.get(), &dst, room, const_cast<const uint8_t**>(input), inputSamples);
    if (made <= 0) return false;
    out->resize(static_cast<size_t>(made) * format_.blockAlign);
    return true;
}

int64_t SoundPacker::DurationOf(const std::vector<uint8_t>& out, int64_t /*stated*/) const {
    if (format_.avgBytesPerSec == 0) return 0;
    // The stated duration is ignored; 19200 bytes at 192000 bytes per second give a tenth of
    // kTicksPerSecond.
    return static_cast<int64_t>(out.size()) * media::kTicksPerSecond / format_.avgBytesPerSec;
}

}  // namespace source
