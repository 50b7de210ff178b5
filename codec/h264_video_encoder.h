// H.264 encoder on x264: one access unit per picture in MP4 sample form
// (units with 4-byte big-endian length prefixes, without parameter sets);
// the parameter sets in byte-stream form are the decoder configuration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/h264_settings.h"
#include "codec/video_encoder.h"

namespace codec {

class H264VideoEncoder : public VideoEncoder {
public:
    H264VideoEncoder();
    ~H264VideoEncoder() override;
    H264VideoEncoder(const H264VideoEncoder&) = delete;
    H264VideoEncoder& operator=(const H264VideoEncoder&) = delete;

    void Close() override;
    // Fills the parameter record with the library's defaults and the fixed
    // settings, opens the library encoder for the job's preset, size, rate
    // and pass, and takes the parameter sets.
    media::Result Open(settings::VideoJobParams params) override;
    // Pictures in a packed layout are brought to 4:2:0 with the picture
    // converter's colour formulas, since the library takes only planar
    // 4:2:0 for a 4:2:0 stream. With more than one thread the first frames
    // come some calls late, and a null `input` takes out the rest.
    int32_t Encode(const uint8_t* input, size_t inputBytes, uint8_t* output,
                   size_t outputCapacity, bool* keyFrame) override;
    // The sequence and picture parameter sets, each after 00 00 00 01.
    int32_t GetDecoderConfig(const uint8_t** config) override;

private:
    struct EncoderDeleter {
        void operator()(x264_t* encoder) const;
    };
    struct PictureDeleter {
        void operator()(x264_picture_t* picture) const;
    };

    std::unique_ptr<x264_t, EncoderDeleter> encoder_;
    x264_param_t param_{};
    std::vector<uint8_t> header_;
    std::unique_ptr<x264_picture_t, PictureDeleter> picture_;
    media::PictureLayout inputFormat_ = media::PictureLayout::Yv12;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int64_t nextPts_ = 0;
    std::string statsFile_;  // kept for the library for as long as it runs
};

}  // namespace codec
