// A file a conversion left: where it is and the format it was made in (1
// MPEG-4, 0 H.264), as the steps after a batch hand it to a player.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct ConvertedFile {
    std::string outputPath;
    int32_t format = 0;
};

}  // namespace engine
