#include "codec/aac_audio_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace codec {

namespace {

// Length of the audio specific configuration of AAC Low Complexity at a
// listed sample rate: object type (5 bits), rate index (4), channel
// configuration (4) and the three zero bits of the general configuration.
// The encoder follows it with an explicit "no SBR" extension, which the
// players do not need; the two bytes alone are the configuration they know.
constexpr size_t kCoreConfigBytes = 2;

}  // namespace

AacAudioEncoder::AacAudioEncoder() = default;

AacAudioEncoder::~AacAudioEncoder() = default;

void AacAudioEncoder::Close() {
    packet_.reset();
    frame_.reset();
    context_.reset();
    decoderConfig_.clear();
    channels_ = 0;
    gathered_ = 0;
    delay_ = 0;
    samplesTaken_ = 0;
    nextPts_ = 0;
    flushed_ = false;
}

media::Result AacAudioEncoder::Open(settings::AudioJobParams params) {
    Close();
    const media::Result refused = media::Result::Failure(EINVAL, "no AAC encoder takes these settings");
    if (params.channels < 1 || params.channels > 8 || params.sampleRate <= 0 || params.bitrateKbps <= 0)
        return refused;
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (aac == nullptr) return refused;
    media::CodecContextPtr context(avcodec_alloc_context3(aac));
    media::FramePtr frame(av_frame_alloc());
    media::PacketPtr packet(av_packet_alloc());
    if (!context || !frame || !packet) return refused;

    context->sample_rate = params.sampleRate;
    av_channel_layout_default(&context->ch_layout, params.channels);
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = int64_t{params.bitrateKbps} * 1000;
    context->profile = FF_PROFILE_AAC_LOW;
    context->time_base = AVRational{1, params.sampleRate};
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    context->cutoff = 0;  // the library picks the bandwidth from the bit rate
    // Mid/side stereo where it pays (the library's choice per band); no
    // temporal noise shaping.
    if (av_opt_set_int(context->priv_data, "aac_ms", -1, 0) < 0 ||
        av_opt_set_int(context->priv_data, "aac_tns", 0, 0) < 0)
        return refused;
    if (avcodec_open2(context.get(), aac, nullptr) < 0) return refused;
    if (context->frame_size != kFrameLength || context->extradata == nullptr ||
        context->extradata_size < static_cast<int>(kCoreConfigBytes))
        return refused;
    // A rate index of 15 would mean an explicit 24-bit rate follows.
    if (((context->extradata[0] & 0x07) << 1 | context->extradata[1] >> 7) == 15) return refused;

    frame->nb_samples = kFrameLength;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = params.sampleRate;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0) return refused;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return refused;

    channels_ = params.channels;
    delay_ = context->initial_padding;
    decoderConfig_.assign(context->extradata, context->extradata + kCoreConfigBytes);
    context_ = std::move(context);
    frame_ = std::move(frame);
    packet_ = std::move(packet);
    return media::Result::Ok();
}

EncodedFrames AacAudioEncoder::Encode(const float* const* planes, int32_t samples) {
    bytes_.clear();
    ends_.clear();
    if (!context_ || flushed_ || samples <= 0) return Handed();
    samplesTaken_ += samples;
    for (int32_t at = 0; at < samples;) {
        // The library may still hold the frame's buffer from the last frame.
        if (gathered_ == 0 && av_frame_make_writable(frame_.get()) < 0) break;
        const int32_t take = std::min(samples - at, kFrameLength - gathered_);
        for (int32_t c = 0; c < channels_; ++c)
            std::memcpy(reinterpret_cast<float*>(frame_->extended_data[c]) + gathered_, planes[c] + at,
                        static_cast<size_t>(take) * sizeof(float));
        gathered_ += take;
        at += take;
        if (gathered_ == kFrameLength) EncodeGathered();
    }
    return Handed();
}

EncodedFrames AacAudioEncoder::Flush() {
    bytes_.clear();
    ends_.clear();
    if (!context_ || flushed_) return Handed();
    if (gathered_ > 0) {
        for (int32_t c = 0; c < channels_; ++c)
            std::fill(reinterpret_cast<float*>(frame_->extended_data[c]) + gathered_,
                      reinterpret_cast<float*>(frame_->extended_data[c]) + kFrameLength, 0.0f);
        EncodeGathered();
    }
    flushed_ = true;
    if (avcodec_send_frame(context_.get(), nullptr) == 0) TakePackets();
    return Handed();
}

void AacAudioEncoder::EncodeGathered() {
    gathered_ = 0;
    frame_->pts = nextPts_;
    nextPts_ += kFrameLength;
    // A refused frame leaves nothing; the following frames go on.
    if (avcodec_send_frame(context_.get(), frame_.get()) < 0) return;
    TakePackets();
}

void AacAudioEncoder::TakePackets() {
    while (avcodec_receive_packet(context_.get(), packet_.get()) == 0) {
        if (packet_->size > 0) {
            bytes_.insert(bytes_.end(), packet_->data, packet_->data + packet_->size);
            ends_.push_back(bytes_.size());
        }
        av_packet_unref(packet_.get());
    }
}

EncodedFrames AacAudioEncoder::Handed() {
    frames_.clear();
    size_t start = 0;
    for (size_t end : ends_) {
        frames_.emplace_back(bytes_.data() + start, end - start);
        start = end;
    }
    return frames_;
}

int32_t AacAudioEncoder::GetDecoderConfig(const uint8_t** config) {
    *config = decoderConfig_.empty() ? nullptr : decoderConfig_.data();
    return static_cast<int32_t>(decoderConfig_.size());
}

}  // namespace codec
