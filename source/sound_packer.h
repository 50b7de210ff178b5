// Turns decoded sound into interleaved samples of the decoder's own kind:
// 8-bit unsigned or 16-bit signed integers, 32-bit containers for integer
// sources of more than 16 bits, 32-bit floats for floating-point sources.
// More than two channels or more than 16 bits are described as the
// extensible wave format. Planar frames are interleaved, and frames whose
// layout, rate or sample format differ from the announced format are
// converted to it, with libswresample.
#pragma once

#include <optional>

#include "source/frame_packer.h"
#include "source/media_type.h"

namespace source {

class SoundPacker final : public FramePacker {
public:
    SoundPacker();
    ~SoundPacker() override;

    // The wave format for a decoder's output; none when the rate or the
    // channel count is unknown.
    static std::optional<WaveFormat> ChooseFormat(const AVCodecContext& decoder);

    bool Init(const WaveFormat& format);

    bool Pack(const AVFrame& frame, std::vector<uint8_t>* out) override;
    bool Drain(std::vector<uint8_t>* out) override;
    int64_t DurationOf(const std::vector<uint8_t>& out, int64_t stated) const override;

private:
    bool Convert(const uint8_t* const* input, int inputSamples, std::vector<uint8_t>* out);

    WaveFormat format_;
    AVSampleFormat sampleFormat_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout_{};
    media::SwrPtr swr_;
    // Input format the converter was made for.
    AVSampleFormat swrFormat_ = AV_SAMPLE_FMT_NONE;
    int swrRate_ = 0;
    AVChannelLayout swrLayout_{};
};

}  // namespace source
