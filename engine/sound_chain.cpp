/*
 * Carries a job's sound from source blocks to encoded frames. Each block goes through an optional
 * format converter, then the encoder, then a split of the encoder's output into frames for the
 * writer. Open sizes the buffers and must succeed before Take, TakeSilence or Drain. Drain flushes
 * the converter and then the encoder.
 */
#include "engine/sound_chain.h"

#include <algorithm>
#include <new>

namespace engine {

bool SoundChain::Open(const source::WaveFormat& source, const settings::AudioJobParams& params, bool convert,
                      std::string* why) {
    source_ = source;
    channels_ = params.channels;
    // Two seconds of output sound, for what the conversion and the encoder
    // make of one block; silence goes through in blocks of at most a second.
    const size_t outSize = static_cast<size_t>(params.sampleRate) * static_cast<size_t>(params.channels) * 4;
    const size_t block = source.blockAlign > 0 ? source.blockAlign : 1;
    // Silence is one second of source sound, rounded up to whole blocks: 1001 bytes/s with blocks
    // of 4 gives 1004.
    if (!encoded_.Assign(outSize) || !silence_.Assign((source.avgBytesPerSec + block - 1) / block * block) ||
        (convert && !converted_.Assign(outSize)))
        throw std::bad_alloc();
    // 8-bit PCM is unsigned, with silence at 0x80. Wider samples are signed, so the zero fill
    // already is silence.
    if (source.bitsPerSample == 8) std::fill(silence_.data(), silence_.data() + silence_.size(), uint8_t{0x80});
    if (convert) {
        converter_ = std::make_unique<AudioFormatConverter>();
        if (converter_->Open(source, params.channels, params.sampleRate) != 0) {
            *why = "the sound cannot be converted to the chosen format";
            return false;
        }
    }
    if (encoder_.Initialize() != 0 || encoder_.Open(params) != 0) {
        *why = "the sound encoder cannot take these settings";
        return false;
    }
    return true;
}

// Divides by the channel count: 2048 over 2 channels gives 1024.
int32_t SoundChain::samplesPerFrame() const { return encoder_.inputSamples() / channels_; }

std::span<const uint8_t> SoundChain::DecoderConfig() {
    const uint8_t* config = nullptr;
    const int32_t length = encoder_.GetDecoderConfig(&config);
    return length > 0 ? std::span<const uint8_t>(config, static_cast<size_t>(length)) : std::span<const uint8_t>();
}

bool SoundChain::Take(const uint8_t* block, size_t bytes, const SoundFrameWriter& write) {
    if (!converter_) return Encode(block, bytes, write);
    const int32_t n = converter_->Convert(converted_.data(), converted_.size(), block, bytes);
    return n >= 0 && Encode(converted_.data(), static_cast<size_t>(n), write);
}

bool SoundChain::TakeSilence(uint64_t samples, const SoundFrameWriter& write) {
    // 44100 samples at 16 bits give 88200 bytes, fed in chunks no larger than the silence buffer.
    for (uint64_t bytes = samples * source_.bitsPerSample / 8; bytes > 0;) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(bytes, silence_.size()));
        if (!Take(silence_.data(), chunk, write)) return false;
        bytes -= chunk;
    }
    return true;
}

bool SoundChain::Drain(const SoundFrameWriter& write) {
    bool ok = true;
    if (converter_) {
        const int32_t n = converter_->Flush(converted_.data(), converted_.size());
        ok = Encode(converted_.data(), static_cast<size_t>(n), write);
    }
    // The encoder is flushed even when the converter's part failed; both results count.
    return Write(encoder_.Flush(encoded_.data(), encoded_.size()), write) && ok;
}

bool SoundChain::Encode(const uint8_t* pcm, size_t bytes, const SoundFrameWriter& write) {
    bool key = true;
    return Write(encoder_.Encode(pcm, bytes, encoded_.data(), encoded_.size(), &key), write);
}

bool SoundChain::Write(int32_t bytes, const SoundFrameWriter& write) {
    if (bytes < 0) return false;
    size_t offset = 0;
    const size_t end = static_cast<size_t>(bytes);
    // Encoded output is a run of frames, each after a two-byte little-endian length: bytes 05 00
    // then five bytes make one frame.
    while (offset + 2 <= end) {
        const size_t length = encoded_[offset] | (encoded_[offset + 1] << 8);
        // A frame cut short by the end of the output is dropped, not written.
        if (offset + 2 + length > end) break;
        if (!write({encoded_.data() + offset + 2, length})) return false;
        offset += length + 2;
    }
    return true;
}

}  // namespace engine
