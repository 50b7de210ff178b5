// Brings the source's PCM to the sound encoder's input: interleaved signed
// 16-bit samples at the output channel count and rate. Changes sample size,
// downmixes (every source channel counts, with the standard downmix
// matrix) and resamples. The resampler keeps its state from block to block,
// so blocks of any size join without clicks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/av_handles.h"
#include "source/media_type.h"

namespace engine {

class AudioFormatConverter {
public:
    AudioFormatConverter();
    ~AudioFormatConverter();
    AudioFormatConverter(const AudioFormatConverter&) = delete;
    AudioFormatConverter& operator=(const AudioFormatConverter&) = delete;

    // `format`: integer PCM of 8 (unsigned), 16, 24 or 32 bits per sample;
    // an extensible source's channel mask names its speakers. 0 on success;
    // -1 when the source format is unusable or the conversion cannot be set
    // up.
    int32_t Open(const source::WaveFormat& format, int32_t outputChannels, int32_t outputRate);
    // Converts `inputBytes` of source PCM into `output` and returns the bytes
    // written, at most `outputCapacity`. Output that does not fit and a
    // trailing partial frame are kept for the next call; the resampler holds
    // back the last few samples until Flush.
    int32_t Convert(uint8_t* output, size_t outputCapacity, const uint8_t* input,
                    size_t inputBytes);
    // Ends the stream: writes what the resampler still holds into `output`
    // and returns the bytes written (at most `outputCapacity`).
    int32_t Flush(uint8_t* output, size_t outputCapacity);
    void Close();

private:
    // Source frames in a layout the resampler reads: either `data` itself or
    // 24-bit frames widened to 32-bit samples in widened_.
    const uint8_t* Readable(const uint8_t* data, size_t frames);

    media::SwrPtr swr_;
    source::WaveFormat source_;
    int32_t outputChannels_ = 0;
    bool widens_ = false;            // 24-bit samples are widened to 32 bits first
    std::vector<uint8_t> carry_;     // partial frame left by the last call
    std::vector<uint8_t> staging_;   // carry_ followed by new input
    std::vector<int32_t> widened_;
};

}  // namespace engine
