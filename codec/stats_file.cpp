#include "codec/stats_file.h"

#include <cstdio>

namespace codec {

bool StatsFileUsable(const std::string& path, int32_t passMode) {
    if (passMode == 0) return true;
    if (path.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), passMode == 1 ? "wb" : "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace codec
