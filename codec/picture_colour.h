// Colour conversion of a whole picture into planar 4:2:0, in the studio
// range of BT.601 with fixed-point coefficients. Used by the picture
// converter before scaling and by the H.264 encoder for pictures that reach
// it in a packed layout.
#pragma once

#include <cstdint>

#include "media/picture_layout.h"

namespace codec {

// Converts a top-down `width` x `height` picture in the layout `format`
// into `dst`. `srcPitch` is the byte distance between
// source rows (for YV12 the luma pitch; its chroma planes follow the luma
// plane, each with half that pitch). Width and height must be even.
// Returns false for an unknown format or an odd size.
bool ConvertToYv12(media::PictureLayout format, const uint8_t* src, int32_t srcPitch, int32_t width,
                   int32_t height, const media::Yv12Planes& dst);

}  // namespace codec
