// AAC Low Complexity encoder for the sound track: takes interleaved 16-bit
// PCM in blocks of any size, gathers it into whole frames and writes each
// compressed frame as a record (16-bit little-endian length, then the raw
// frame, no ADTS header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/av_handles.h"
#include "settings/settings.h"

namespace codec {

class AacAudioEncoder {
public:
    AacAudioEncoder();
    virtual ~AacAudioEncoder();
    AacAudioEncoder(const AacAudioEncoder&) = delete;
    AacAudioEncoder& operator=(const AacAudioEncoder&) = delete;

    // Does nothing; 0.
    virtual int32_t Initialize();
    // Releases the encoder; PCM still gathered for an unfinished frame, and
    // frames the encoder still holds back, are dropped.
    virtual void Close();
    // Opens an encoder for `sampleRate` and `channels` (both resolved by the
    // caller) at a total of `bitrateKbps` x 1000 bits per second. 0 on
    // success, -1 when no encoder can be opened with these values.
    virtual int32_t Open(settings::AudioJobParams params);
    // Gathers `inputBytes` of PCM and encodes every frame it completes into
    // `output` as records. Returns the bytes of records written; 0 when no
    // frame came out. A frame that does not fit the free part of `output` is
    // dropped. `keyFrame` is not used (every AAC frame stands alone).
    virtual int32_t Encode(const uint8_t* input, size_t inputBytes, uint8_t* output,
                           size_t outputCapacity, bool* keyFrame);
    // Ends the stream: encodes the PCM still gathered (completed with
    // silence to a whole frame) and every frame the encoder still holds
    // back, as records into `output` like Encode. Returns the bytes written.
    // Encode takes nothing more afterwards. Optional: without it the last
    // two or three frames of sound are not written.
    int32_t Flush(uint8_t* output, size_t outputCapacity);
    // Points `config` at the decoder configuration (the audio specific
    // configuration, owned by the encoder) and returns its length; 0 before
    // Open.
    virtual int32_t GetDecoderConfig(const uint8_t** config);

    // PCM samples of all channels that make one frame (1024 x channels);
    // 0 before Open.
    int32_t inputSamples() const { return inputSamples_; }
    // Samples per channel at the head of the decoded output that come before
    // the first sample given (the encoder's start-up delay); 0 before Open.
    int32_t delay() const { return delay_; }
    // Samples per channel given to Encode since Open: the real length of the
    // sound, without the delay or the silence that completes the last frame.
    int64_t samplesTaken() const { return channels_ > 0 ? bytesTaken_ / (2 * channels_) : 0; }

private:
    // Encodes the full sample buffer and appends what comes out at `*pos`.
    void EncodeBufferedFrame(uint8_t* output, size_t outputCapacity, size_t* pos);
    // Moves every packet the encoder has ready into `output` at `*pos`.
    void TakePackets(uint8_t* output, size_t outputCapacity, size_t* pos);

    media::CodecContextPtr context_;
    media::FramePtr frame_;
    media::PacketPtr packet_;
    std::vector<uint8_t> sampleBuffer_;  // inputSamples_ x 2 bytes
    size_t bufferedBytes_ = 0;
    int32_t inputSamples_ = 0;
    int32_t channels_ = 0;
    int32_t delay_ = 0;
    int64_t bytesTaken_ = 0;
    int64_t nextPts_ = 0;
    bool flushed_ = false;
    std::vector<uint8_t> decoderConfig_;
};

}  // namespace codec
