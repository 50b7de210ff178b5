// AAC Low Complexity encoder for the sound track: takes planar float sound
// (one plane per channel, samples in [-1, 1]) in blocks of any length,
// gathers it into whole frames and hands out each compressed frame as
// bytes of its own (a raw frame, no ADTS header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/av_handles.h"
#include "media/result.h"
#include "settings/settings.h"

namespace codec {

// Frames an encoder hands out, each valid until its next call.
using EncodedFrames = std::span<const std::span<const uint8_t>>;

class AacAudioEncoder {
public:
    AacAudioEncoder();
    ~AacAudioEncoder();
    AacAudioEncoder(const AacAudioEncoder&) = delete;
    AacAudioEncoder& operator=(const AacAudioEncoder&) = delete;

    // Releases the encoder; sound still gathered for an unfinished frame,
    // and frames the encoder still holds back, are dropped.
    void Close();
    // Opens an encoder for `sampleRate` and `channels` (both resolved by the
    // caller) at a total of `bitrateKbps` x 1000 bits per second. Well, or
    // EINVAL when no encoder can be opened with these values.
    media::Result Open(settings::AudioJobParams params);
    // Gathers `samples` samples of each channel's plane and encodes every
    // frame it completes. A frame the library refuses leaves nothing; the
    // following frames go on.
    EncodedFrames Encode(const float* const* planes, int32_t samples);
    // Ends the stream: encodes the sound still gathered (completed with
    // silence to a whole frame) and every frame the encoder still holds
    // back. Encode takes nothing more afterwards. Optional: without it the
    // last two or three frames of sound are not written.
    EncodedFrames Flush();
    // Points `config` at the decoder configuration (the audio specific
    // configuration, owned by the encoder) and returns its length; 0 before
    // Open.
    int32_t GetDecoderConfig(const uint8_t** config);

    // Samples per channel in one frame (1024); 0 before Open.
    int32_t frameSamples() const { return context_ ? kFrameLength : 0; }
    // Samples per channel at the head of the decoded output that come before
    // the first sample given (the encoder's start-up delay); 0 before Open.
    int32_t delay() const { return delay_; }
    // Samples per channel given to Encode since Open: the real length of the
    // sound, without the delay or the silence that completes the last frame.
    int64_t samplesTaken() const { return samplesTaken_; }

private:
    static constexpr int32_t kFrameLength = 1024;

    // Encodes the gathered frame and takes what comes out.
    void EncodeGathered();
    // Keeps every packet the encoder has ready.
    void TakePackets();
    EncodedFrames Handed();

    media::CodecContextPtr context_;
    media::FramePtr frame_;
    media::PacketPtr packet_;
    int32_t channels_ = 0;
    int32_t gathered_ = 0;  // samples per channel in frame_ so far
    int32_t delay_ = 0;
    int64_t samplesTaken_ = 0;
    int64_t nextPts_ = 0;
    bool flushed_ = false;
    std::vector<uint8_t> decoderConfig_;
    // What one call hands out: the frames' bytes one after the other.
    std::vector<uint8_t> bytes_;
    std::vector<size_t> ends_;
    std::vector<std::span<const uint8_t>> frames_;
};

}  // namespace codec
