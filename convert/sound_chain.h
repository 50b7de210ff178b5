// The sound of a final pass on its way to the writer: the source's sound
// brought to what the encoder takes in one conversion step, the filters
// after it (a limiter that holds the peaks of a surround mix below full
// scale; loudness normalisation when the volume is evened), the AAC
// encoder, and a block of silence in the source's format. Blocks of source
// sound go in; finished AAC frames come out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "codec/aac_audio_encoder.h"
#include "convert/audio_format_converter.h"
#include "convert/byte_buffer.h"
#include "convert/sound_filter.h"
#include "settings/settings.h"
#include "source/media_type.h"

namespace engine {

// Receives each finished AAC frame, valid for the call; false when it
// could not take it (the chain then stops and fails).
using SoundFrameWriter = std::function<bool(std::span<const uint8_t> frame)>;

// The filter chain (libavfilter's text form) that the converted sound goes
// through: loudness normalisation for Even (with the whole sound's
// measurement when there is one), a peak limiter for a surround mix, none
// otherwise.
std::string SoundFilterChain(const settings::AudioJobParams& params, bool mixesSurround);

class SoundChain {
public:
    // Sets the chain up from the source's format to the job's resolved
    // sound parameters. False when the conversion or the encoder cannot be
    // set up; `*why` then says which.
    bool Open(const source::WaveFormat& source, const settings::AudioJobParams& params, std::string* why);
    // Sets the chain up to measure the sound's loudness instead (a first
    // pass): the sound is converted as for the output and metered, and
    // nothing is encoded.
    bool OpenMeter(const source::WaveFormat& source, const settings::AudioJobParams& params, std::string* why);
    // The meter's reading of all the sound taken, once drained; nothing
    // when it read none.
    std::optional<settings::MeasuredLoudness> Measured() const;

    // Takes a block of source sound, or `samples` (all channels) of silence
    // in the source's format. The frames the encoder completes go to
    // `write`. False when the conversion or `write` fail.
    bool Take(const uint8_t* block, size_t bytes, const SoundFrameWriter& write);
    bool TakeSilence(uint64_t samples, const SoundFrameWriter& write);
    // Ends the sound: what the conversion holds back, the encoder's last,
    // incomplete frame and the frames it holds back.
    bool Drain(const SoundFrameWriter& write);

    // Samples per channel in one frame, the encoder's start-up delay and the
    // samples per channel it took: the frames' real length.
    int32_t samplesPerFrame() const { return encoder_.frameSamples(); }
    int32_t delay() const { return encoder_.delay(); }
    int64_t samplesTaken() const { return encoder_.samplesTaken(); }
    std::span<const uint8_t> DecoderConfig();

private:
    bool Encode(std::optional<PlanarSound> sound, const SoundFrameWriter& write);
    static bool Write(codec::EncodedFrames frames, const SoundFrameWriter& write);

    source::WaveFormat source_;
    AudioFormatConverter converter_;
    SoundFilter filter_;  // open only when the sound needs it
    bool metering_ = false;
    codec::AacAudioEncoder encoder_;
    ByteBuffer silence_;
};

}  // namespace engine
