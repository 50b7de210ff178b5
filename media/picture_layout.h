// How a picture lies in memory on its way from the decoder through the
// picture converter to the video encoders, and what its bytes come to.
#pragma once

#include <cstdint>

namespace media {

enum class PictureLayout : int32_t {
    Yv12 = 0,   // planar 4:2:0: Y plane, then V, then U, rows without gaps
    Yuy2 = 1,   // packed 4:2:2: Y0 U Y1 V for each pair of pixels
    Rgb32 = 2,  // B, G, R and an unused byte per pixel
    Rgb24 = 3,  // B, G, R per pixel
};

// Bytes a pixel takes in a packed layout; 1 for YV12 (its luma plane).
constexpr int32_t PixelBytes(PictureLayout layout) {
    switch (layout) {
        case PictureLayout::Yuy2: return 2;
        case PictureLayout::Rgb32: return 4;
        case PictureLayout::Rgb24: return 3;
        default: return 1;
    }
}

// Bytes of one row (of the luma plane for YV12).
constexpr int64_t RowBytes(PictureLayout layout, int32_t width) {
    return int64_t{width} * PixelBytes(layout);
}

// Bytes of a whole picture whose rows follow each other without gaps; a
// 4:2:0 picture takes width x height x 3 / 2, truncated.
constexpr int64_t PictureBytes(PictureLayout layout, int32_t width, int32_t height) {
    if (layout == PictureLayout::Yv12) return int64_t{3} * width * height / 2;
    return RowBytes(layout, width) * height;
}

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Black bands around the picture, in pixels of the target.
struct Bands {
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    bool operator==(const Bands&) const = default;
    bool None() const { return top == 0 && bottom == 0 && left == 0 && right == 0; }
};

// A planar 4:2:0 picture whose planes lie apart, each with its own row
// pitch: a decoder's picture used where it stands.
struct Yv12PlaneView {
    const uint8_t* y = nullptr;
    const uint8_t* v = nullptr;
    const uint8_t* u = nullptr;
    int32_t lumaPitch = 0;
    int32_t chromaPitch = 0;
};

// The planes a 4:2:0 picture is written into (Y full size, V and U half).
struct Yv12Planes {
    uint8_t* y = nullptr;
    uint8_t* v = nullptr;
    uint8_t* u = nullptr;
    int32_t yPitch = 0;
    int32_t chromaPitch = 0;
};

}  // namespace media
