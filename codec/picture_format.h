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

// Media times everywhere in the engine and the source: 100-ns ticks.
inline constexpr int64_t kTicksPerSecond = 10'000'000;

}  // namespace codec
