// Brings the source's sound to what the sound encoder takes: planar 32-bit
// float at the output channel count and rate, in one step of libswresample
// that changes the sample format, downmixes and resamples. Surround sound
// mixed to stereo keeps the front channels as they are and adds the centre
// and surround channels 3 dB down, leaving the LFE out, as a disc player's
// stereo mix does; the mix is not scaled down, so its peaks may pass full
// scale (the sound chain's limiter holds them). Any other downmix takes the
// standard matrix, scaled so that no output channel can go past full scale. The resampler keeps its state from
// block to block, so blocks of any size join without clicks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/av_handles.h"
#include "source/media_type.h"

namespace engine {

// Converted sound: one plane per output channel, valid until the
// converter's next call.
struct PlanarSound {
    const float* const* planes = nullptr;
    int32_t samples = 0;  // per channel
};

class AudioFormatConverter {
public:
    AudioFormatConverter();
    ~AudioFormatConverter();
    AudioFormatConverter(const AudioFormatConverter&) = delete;
    AudioFormatConverter& operator=(const AudioFormatConverter&) = delete;

    // `format`: interleaved integer samples of 8 (unsigned), 16, 24 or 32
    // bits, or 32-bit floats; an extensible source's channel mask names its
    // speakers. 0 on success; -1 when the source format is unusable or the
    // conversion cannot be set up.
    int32_t Open(const source::WaveFormat& format, int32_t outputChannels, int32_t outputRate);
    // Whether the open conversion mixes surround sound to stereo, whose
    // peaks may pass full scale.
    bool mixesSurround() const { return mixesSurround_; }
    // Converts `inputBytes` of source sound. A trailing partial sample
    // frame is kept for the next call; the resampler holds back the last
    // few samples until Flush. Nothing when the resampler fails.
    std::optional<PlanarSound> Convert(const uint8_t* input, size_t inputBytes);
    // Ends the stream: what the resampler still holds.
    std::optional<PlanarSound> Flush();
    void Close();

private:
    // Source frames in a layout the resampler reads: either `data` itself or
    // 24-bit frames widened to 32-bit samples in widened_.
    const uint8_t* Readable(const uint8_t* data, size_t frames);
    // Runs the resampler on `frames` frames at `in` (none: the end).
    std::optional<PlanarSound> Resample(const uint8_t* in, size_t frames);

    media::SwrPtr swr_;
    source::WaveFormat source_;
    int32_t outputChannels_ = 0;
    bool widens_ = false;            // 24-bit samples are widened to 32 bits first
    bool mixesSurround_ = false;
    std::vector<uint8_t> carry_;     // partial frame left by the last call
    std::vector<uint8_t> staging_;   // carry_ followed by new input
    std::vector<int32_t> widened_;
    std::vector<std::vector<float>> output_;  // a plane per output channel
    std::vector<float*> planes_;
};

}  // namespace engine
