// The unit of every media time in the source and the engine: 100-ns ticks.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace media {

inline constexpr int64_t kTicksPerSecond = 10'000'000;
// The same unit as FFmpeg's time base, for rescaling its times.
inline constexpr AVRational kTickBase = {1, static_cast<int>(kTicksPerSecond)};

}  // namespace media
