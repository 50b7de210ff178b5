// The compression of a video track, from the settings through the encoder
// choice to the MP4 writer's sample description.
#pragma once

#include <cstdint>

namespace media {

enum class VideoCodec : int32_t { H264 = 0, Mpeg4Part2 = 1 };

}  // namespace media
