#include "convert/sound_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace engine {

namespace {

// The loudness that Even brings every file to (EBU R128's target for
// listening on the move), the highest true peak and the loudness range
// that a measured file's sound may keep as it is.
constexpr const char* kLoudnessTarget = "I=-16:TP=-1.5:LRA=11";

// A surround mix's peaks held 3 dB below full scale (the AAC encoder adds a
// couple of dB to the peaks of loud, dense sound), with the limiter's
// look-ahead taken back out (the sound keeps its place against the
// pictures) and without its automatic make-up gain.
constexpr const char* kPeakLimiter = "alimiter=limit=0.708:level=false:latency=true";

// The EBU R128 meter, noting its readings (linear true peaks) on the sound
// it lets through, and the floor of its absolute gate.
constexpr const char* kLoudnessMeter = "ebur128=metadata=1:peak=true";
constexpr double kSilentLoudness = -69.9;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

std::string SoundFilterChain(const settings::AudioJobParams& params, bool mixesSurround) {
    if (params.volume == settings::VolumeMode::Even) {
        std::string chain = std::string("loudnorm=") + kLoudnessTarget;
        // Measured: one gain for the whole file where its peaks allow it.
        if (const auto& m = params.measured)
            chain += ":measured_I=" + Number(m->integrated) + ":measured_LRA=" + Number(m->range) +
                     ":measured_TP=" + Number(m->truePeak) + ":measured_thresh=" + Number(m->threshold) +
                     ":linear=true";
        return chain;
    }
    return mixesSurround ? kPeakLimiter : "";
}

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
    const std::string chain = SoundFilterChain(params, converter_.mixesSurround());
    if (!chain.empty() && !filter_.Open(chain, params.channels, params.sampleRate)) {
        *why = "the sound's filters cannot be set up";
        return false;
    }
    if (!encoder_.Open(params).ok()) {
        *why = "the sound encoder cannot take these settings";
        return false;
    }
    return true;
}

bool SoundChain::OpenMeter(const source::WaveFormat& source, const settings::AudioJobParams& params,
                           std::string* why) {
    source_ = source;
    metering_ = true;
    const size_t block = source.blockAlign > 0 ? source.blockAlign : 1;
    if (!silence_.Assign((source.avgBytesPerSec + block - 1) / block * block)) throw std::bad_alloc();
    if (source.bitsPerSample == 8) std::fill(silence_.data(), silence_.data() + silence_.size(), uint8_t{0x80});
    if (converter_.Open(source, params.channels, params.sampleRate) != 0) {
        *why = "the sound cannot be converted to the chosen format";
        return false;
    }
    if (!filter_.Open(kLoudnessMeter, params.channels, params.sampleRate)) {
        *why = "the sound's loudness cannot be measured";
        return false;
    }
    return true;
}

std::optional<settings::MeasuredLoudness> SoundChain::Measured() const {
    const std::optional<double> integrated = filter_.Noted("lavfi.r128.I");
    const std::optional<double> range = filter_.Noted("lavfi.r128.LRA");
    const std::optional<double> peak = filter_.Noted("lavfi.r128.true_peak");
    // Silence (or next to it) gives the gate's floor: nothing to even.
    if (!integrated || !range || !peak || *integrated <= kSilentLoudness || *peak <= 0) return std::nullopt;
    settings::MeasuredLoudness m;
    m.integrated = *integrated;
    m.range = *range;
    m.truePeak = 20 * std::log10(*peak);
    // The integrated loudness's relative gate lies 10 LU below it.
    m.threshold = *integrated - 10;
    return m;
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
    if (!Encode(converter_.Flush(), write)) return false;
    if (filter_.open()) {
        const std::optional<PlanarSound> rest = filter_.Flush();
        if (!rest) return false;
        if (metering_) return true;
        if (!Write(encoder_.Encode(rest->planes, rest->samples), write)) return false;
    }
    return metering_ || Write(encoder_.Flush(), write);
}

bool SoundChain::Encode(std::optional<PlanarSound> sound, const SoundFrameWriter& write) {
    if (sound && filter_.open()) sound = filter_.Filter(*sound);
    if (metering_) return sound.has_value();
    return sound && Write(encoder_.Encode(sound->planes, sound->samples), write);
}

bool SoundChain::Write(codec::EncodedFrames frames, const SoundFrameWriter& write) {
    for (const std::span<const uint8_t> frame : frames)
        if (!write(frame)) return false;
    return true;
}

}  // namespace engine
