/*
 * Picks the encoder for a codec: H.264 gets its own encoder, and every other codec gets the MPEG-4
 * one.
 */
#include "codec/video_encoder.h"

#include "codec/h264_video_encoder.h"
#include "codec/mpeg4_video_encoder.h"

namespace codec {

std::unique_ptr<VideoEncoder> CreateVideoEncoder(media::VideoCodec videoCodec) {
    if (videoCodec == media::VideoCodec::H264) return std::make_unique<H264VideoEncoder>();
    return std::make_unique<Mpeg4VideoEncoder>();
}

}  // namespace codec
