// Layout of a picture in memory, handed from the source through the worker
// and the picture converter to the video encoders.
#pragma once

#include <cstdint>

namespace codec {

enum PictureFormat : int32_t {
    kPictureYV12 = 0,   // planar 4:2:0, planes Y, V, U
    kPictureYUY2 = 1,   // packed 4:2:2, Y0 U Y1 V
    kPictureRGB32 = 2,  // 32-bit RGB (B, G, R, X in memory)
    kPictureRGB24 = 3,  // 24-bit RGB (B, G, R in memory)
};

// A planar 4:2:0 picture whose planes lie apart, each with its own row
// pitch: a decoder's picture used where it stands, without packing it into
// the one-block YV12 layout first.
struct Yv12PlaneView {
    const uint8_t* y = nullptr;
    const uint8_t* v = nullptr;
    const uint8_t* u = nullptr;
    int32_t lumaPitch = 0;
    int32_t chromaPitch = 0;
};

// Media times everywhere in the engine and the source: 100-ns ticks.
inline constexpr int64_t kTicksPerSecond = 10'000'000;

}  // namespace codec
