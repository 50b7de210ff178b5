// Colour conversion of a whole picture into planar 4:2:0, in the studio
// range of BT.601 with fixed-point coefficients. Used by the picture
// converter before scaling and by the H.264 encoder for pictures that reach
// it in a packed layout.
#pragma once

#include <cstdint>

namespace codec {

// Destination planes of a 4:2:0 picture (Y full size, V and U half size).
struct Yv12Planes {
    uint8_t* y = nullptr;
    uint8_t* v = nullptr;
    uint8_t* u = nullptr;
    int32_t yPitch = 0;
    int32_t chromaPitch = 0;
};

// Converts a top-down `width` x `height` picture in the layout `format`
// (a PictureFormat code) into `dst`. `srcPitch` is the byte distance between
// source rows (for YV12 the luma pitch; its chroma planes follow the luma
// plane, each with half that pitch). Width and height must be even.
// Returns false for an unknown format or an odd size.
bool ConvertToYv12(int32_t format, const uint8_t* src, int32_t srcPitch, int32_t width,
                   int32_t height, const Yv12Planes& dst);

}  // namespace codec
