#include "convert/sound_chain.h"

#include <algorithm>
#include <new>

namespace engine {

bool SoundChain::Open(const source::WaveFormat& source, const settings::AudioJobParams& params,
                      std::string* why) {
    source_ = source;
    // Silence goes through in blocks of at most a second.
    const size_t block = source.blockAlign > 0 ? source.blockAlign : 1;
    if (!silence_.Assign((source.avgBytesPerSec + block - 1) / block * block)) throw std::bad_alloc();
    if (source.bitsPerSample == 8) std::fill(silence_.data(), silence_.data() + silence_.size(), uint8_t{0x80});
    if (converter_.Open(source, params.channels, params.sampleRate) != 0) {
        *why = "the sound cannot be converted to the chosen format";
        return false;
    }
    if (!encoder_.Open(params).ok()) {
        *why = "the sound encoder cannot take these settings";
        return false;
    }
    return true;
}

std::span<const uint8_t> SoundChain::DecoderConfig() {
    const uint8_t* config = nullptr;
    const int32_t length = encoder_.GetDecoderConfig(&config);
    return length > 0 ? std::span<const uint8_t>(config, static_cast<size_t>(length)) : std::span<const uint8_t>();
}

bool SoundChain::Take(const uint8_t* block, size_t bytes, const SoundFrameWriter& write) {
    return Encode(converter_.Convert(block, bytes), write);
}

bool SoundChain::TakeSilence(uint64_t samples, const SoundFrameWriter& write) {
    for (uint64_t bytes = samples * source_.bitsPerSample / 8; bytes > 0;) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(bytes, silence_.size()));
        if (!Take(silence_.data(), chunk, write)) return false;
        bytes -= chunk;
    }
    return true;
}

bool SoundChain::Drain(const SoundFrameWriter& write) {
    return Encode(converter_.Flush(), write) && Write(encoder_.Flush(), write);
}

bool SoundChain::Encode(const std::optional<PlanarSound>& sound, const SoundFrameWriter& write) {
    return sound && Write(encoder_.Encode(sound->planes, sound->samples), write);
}

bool SoundChain::Write(codec::EncodedFrames frames, const SoundFrameWriter& write) {
    for (const std::span<const uint8_t> frame : frames)
        if (!write(frame)) return false;
    return true;
}

}  // namespace engine
