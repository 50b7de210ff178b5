// The interface the conversion worker compresses pictures through. The
// operations keep this order; the AAC encoder offers the same four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/result.h"
#include "media/video_codec.h"
#include "settings/settings.h"

namespace codec {

class VideoEncoder {
public:
    // Releases everything the encoder holds; safe at any time, also twice.
    virtual void Close() = 0;
    // Prepares the library and opens its encoder for the job's parameters:
    // well, or why not (EINVAL for parameters it cannot take, the system's
    // error for a statistics file it cannot use).
    virtual media::Result Open(settings::VideoJobParams params) = 0;
    // Compresses one picture of `inputBytes` bytes in the opened input
    // layout into `output` (room for `outputCapacity` bytes). Returns the
    // bytes written, 0 when nothing is to be written for this picture, or
    // -1 when the picture or the buffers are unusable (nothing written).
    // `*keyFrame` tells whether the frame written is a key frame.
    // An encoder whose threads work on several pictures at once writes each
    // frame some calls after its picture came, in order. A null `input`
    // writes the next frame it still holds, and gives 0 once it holds none:
    // every pass ends by calling it so until it gives 0.
    virtual int32_t Encode(const uint8_t* input, size_t inputBytes, uint8_t* output,
                           size_t outputCapacity, bool* keyFrame) = 0;
    // Points `*config` at the decoder configuration bytes (owned by the
    // encoder) and returns their length; 0 and nullptr while there are none.
    virtual int32_t GetDecoderConfig(const uint8_t** config) = 0;

    virtual ~VideoEncoder() = default;
};

// The encoder of a job's `videoCodec`.
std::unique_ptr<VideoEncoder> CreateVideoEncoder(media::VideoCodec videoCodec);

}  // namespace codec
