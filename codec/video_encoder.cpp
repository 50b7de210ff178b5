#include "codec/video_encoder.h"

#include "codec/h264_video_encoder.h"
#include "codec/mpeg4_video_encoder.h"

namespace codec {

std::unique_ptr<VideoEncoder> CreateVideoEncoder(int32_t videoCodec) {
    if (videoCodec == 0) return std::make_unique<H264VideoEncoder>();
    return std::make_unique<Mpeg4VideoEncoder>();
}

}  // namespace codec
