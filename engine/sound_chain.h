// The sound of a final pass on its way to the writer: the source's sound
// brought to the sound encoder's format, the AAC encoder, and the buffers
// between them. Blocks of source sound go in; finished AAC frames come out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "codec/aac_audio_encoder.h"
#include "engine/audio_format_converter.h"
#include "engine/byte_buffer.h"
#include "settings/settings.h"
#include "source/media_type.h"

namespace engine {

// Receives each finished AAC frame, valid for the call; false when it
// could not take it (the chain then stops and fails).
using SoundFrameWriter = std::function<bool(std::span<const uint8_t> frame)>;

class SoundChain {
public:
    // Sets the chain up from the source's format to the job's resolved
    // sound parameters; `convert` when they differ. False when the
    // conversion or the encoder cannot be set up; `*why` then says which.
    bool Open(const source::WaveFormat& source, const settings::AudioJobParams& params, bool convert,
              std::string* why);

    // Takes a block of source sound, or `samples` (all channels) of silence
    // in the source's format. The frames the encoder completes go to
    // `write`. False when the encoder or `write` fail.
    bool Take(const uint8_t* block, size_t bytes, const SoundFrameWriter& write);
    bool TakeSilence(uint64_t samples, const SoundFrameWriter& write);
    // Ends the sound: what the conversion holds back, the encoder's last,
    // incomplete frame and the frames it holds back.
    bool Drain(const SoundFrameWriter& write);

    // Samples per channel in one frame, the encoder's start-up delay and the
    // samples per channel it took: the frames' real length.
    int32_t samplesPerFrame() const;
    int32_t delay() const { return encoder_.delay(); }
    int64_t samplesTaken() const { return encoder_.samplesTaken(); }
    std::span<const uint8_t> DecoderConfig();

private:
    bool Encode(const uint8_t* pcm, size_t bytes, const SoundFrameWriter& write);
    // The encoder's output, records of a 16-bit length and a frame, to `write`.
    bool Write(int32_t bytes, const SoundFrameWriter& write);

    source::WaveFormat source_;
    int32_t channels_ = 0;
    std::unique_ptr<AudioFormatConverter> converter_;  // when the formats differ
    codec::AacAudioEncoder encoder_;
    ByteBuffer converted_, encoded_, silence_;
};

}  // namespace engine
