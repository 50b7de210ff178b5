#include "codec/aac_audio_encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace codec {

namespace {

// Samples per channel in one AAC Low Complexity frame.
constexpr int kFrameLength = 1024;

// Length of the audio specific configuration of AAC Low Complexity at a
// listed sample rate: object type (5 bits), rate index (4), channel
// configuration (4) and the three zero bits of the general configuration.
// The encoder follows it with an explicit "no SBR" extension, which the
// players do not need; the two bytes alone are the configuration they know.
constexpr size_t kCoreConfigBytes = 2;

}  // namespace

AacAudioEncoder::AacAudioEncoder() = default;

AacAudioEncoder::~AacAudioEncoder() { Close(); }

int32_t AacAudioEncoder::Initialize() { return 0; }

void AacAudioEncoder::Close() {
    packet_.reset();
    frame_.reset();
    context_.reset();
    sampleBuffer_.clear();
    sampleBuffer_.shrink_to_fit();
    decoderConfig_.clear();
    bufferedBytes_ = 0;
    inputSamples_ = 0;
    channels_ = 0;
    delay_ = 0;
    bytesTaken_ = 0;
    nextPts_ = 0;
    flushed_ = false;
}

int32_t AacAudioEncoder::Open(settings::AudioJobParams params) {
    Close();
    if (params.channels < 1 || params.channels > 8 || params.sampleRate <= 0 ||
        params.bitrateKbps <= 0)
        return -1;
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (aac == nullptr) return -1;
    media::CodecContextPtr context(avcodec_alloc_context3(aac));
    media::FramePtr frame(av_frame_alloc());
    media::PacketPtr packet(av_packet_alloc());
    if (!context || !frame || !packet) return -1;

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
        return -1;
    if (avcodec_open2(context.get(), aac, nullptr) < 0) return -1;
    if (context->frame_size != kFrameLength || context->extradata == nullptr ||
        context->extradata_size < static_cast<int>(kCoreConfigBytes))
        return -1;
    // A rate index of 15 would mean an explicit 24-bit rate follows.
    if (((context->extradata[0] & 0x07) << 1 | context->extradata[1] >> 7) == 15) return -1;

    frame->nb_samples = kFrameLength;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = params.sampleRate;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0) return -1;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return -1;

    channels_ = params.channels;
    delay_ = context->initial_padding;
    inputSamples_ = kFrameLength * params.channels;
    sampleBuffer_.assign(static_cast<size_t>(inputSamples_) * 2, 0);
    decoderConfig_.assign(context->extradata, context->extradata + kCoreConfigBytes);
    context_ = std::move(context);
    frame_ = std::move(frame);
    packet_ = std::move(packet);
    return 0;
}

int32_t AacAudioEncoder::Encode(const uint8_t* input, size_t inputBytes, uint8_t* output,
                                size_t outputCapacity, bool* /*keyFrame*/) {
    if (!context_ || flushed_) return 0;
    bytesTaken_ += static_cast<int64_t>(inputBytes);
    // Each record's length goes into the two bytes before its frame.
    size_t pos = 2;
    while (inputBytes > 0) {
        size_t take = std::min(inputBytes, sampleBuffer_.size() - bufferedBytes_);
        std::memcpy(sampleBuffer_.data() + bufferedBytes_, input, take);
        bufferedBytes_ += take;
        input += take;
        inputBytes -= take;
        if (bufferedBytes_ == sampleBuffer_.size()) {
            EncodeBufferedFrame(output, outputCapacity, &pos);
            bufferedBytes_ = 0;
        }
    }
    return static_cast<int32_t>(pos - 2);
}

int32_t AacAudioEncoder::Flush(uint8_t* output, size_t outputCapacity) {
    if (!context_ || flushed_) return 0;
    size_t pos = 2;
    if (bufferedBytes_ > 0) {
        std::fill(sampleBuffer_.begin() + static_cast<std::ptrdiff_t>(bufferedBytes_),
                  sampleBuffer_.end(), uint8_t{0});
        EncodeBufferedFrame(output, outputCapacity, &pos);
        bufferedBytes_ = 0;
    }
    flushed_ = true;
    if (avcodec_send_frame(context_.get(), nullptr) == 0) TakePackets(output, outputCapacity, &pos);
    return static_cast<int32_t>(pos - 2);
}

void AacAudioEncoder::EncodeBufferedFrame(uint8_t* output, size_t outputCapacity, size_t* pos) {
    if (av_frame_make_writable(frame_.get()) < 0) return;
    const auto* pcm = sampleBuffer_.data();
    for (int c = 0; c < channels_; ++c) {
        auto* plane = reinterpret_cast<float*>(frame_->extended_data[c]);
        for (int i = 0; i < kFrameLength; ++i) {
            int16_t s;
            std::memcpy(&s, pcm + (static_cast<size_t>(i) * channels_ + c) * 2, sizeof s);
            plane[i] = static_cast<float>(s) / 32768.0f;
        }
    }
    frame_->pts = nextPts_;
    nextPts_ += kFrameLength;
    // A refused frame leaves no record; the following frames go on.
    if (avcodec_send_frame(context_.get(), frame_.get()) < 0) return;
    TakePackets(output, outputCapacity, pos);
}

void AacAudioEncoder::TakePackets(uint8_t* output, size_t outputCapacity, size_t* pos) {
    while (avcodec_receive_packet(context_.get(), packet_.get()) == 0) {
        auto size = static_cast<size_t>(packet_->size);
        if (size > 0 && size <= 0xFFFF && *pos + size <= outputCapacity) {
            output[*pos - 2] = static_cast<uint8_t>(size & 0xFF);
            output[*pos - 1] = static_cast<uint8_t>(size >> 8);
            std::memcpy(output + *pos, packet_->data, size);
            *pos += size + 2;
        }
        av_packet_unref(packet_.get());
    }
}

int32_t AacAudioEncoder::GetDecoderConfig(const uint8_t** config) {
    *config = decoderConfig_.empty() ? nullptr : decoderConfig_.data();
    return static_cast<int32_t>(decoderConfig_.size());
}

}  // namespace codec
