// Lays decoded pictures out in the layout the video renderer takes: YV12
// (planes Y, V, U, no row gaps), packed 4:2:2 or 32-bit RGB. Decoder layouts
// the renderer does not take are converted with libswscale, and a picture
// whose size differs from the announced one is scaled to it.
//
// Pictures of odd width or height leave as top-down 32-bit RGB: 4:2:0 and
// 4:2:2 layouts have no exact byte count for odd sizes, and a consumer that
// computes width × height × 3 / 2 would read past such a picture.
#pragma once

#include "source/frame_packer.h"
#include "source/media_type.h"

namespace source {

class PicturePacker final : public FramePacker {
public:
    // The subtype for a decoder's pixel format (AV_PIX_FMT_NONE when not yet
    // known) and picture size.
    static SubType ChooseSubtype(int pixelFormat, int width, int height);

    // width and height positive; false for an unsupported subtype or size.
    bool Init(SubType subtype, int width, int height, int64_t frameDuration);
    size_t PictureBytes() const;

    bool Pack(const AVFrame& frame, std::vector<uint8_t>* out) override;
    bool Shareable(const AVFrame& frame) const override;
    int64_t DurationOf(const std::vector<uint8_t>&, int64_t stated) const override {
        return stated > 0 ? stated : frameDuration_;
    }

private:
    SubType subtype_ = SubType::kNone;
    int width_ = 0;
    int height_ = 0;
    int64_t frameDuration_ = 0;
    media::SwsPtr sws_;
    // Where the scaler writes: its own aligned, padded planes, copied into
    // the tight layout afterwards (the scaler may write past a row's end).
    media::FramePtr scaled_;
};

}  // namespace source
