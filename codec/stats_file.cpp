/*
 * Checks that a pass can use its statistics file by opening it as that pass will, for writing on
 * pass 1 and for reading after that, then closing it.
 */
#include "codec/stats_file.h"

#include <cerrno>
#include <cstdio>

namespace codec {

media::Result StatsFileUsable(const std::string& path, int32_t passMode) {
    if (passMode == 0) return media::Result::Ok();
    if (path.empty()) return media::Result::Failure(EINVAL, "two passes need a statistics file");
    std::FILE* file = std::fopen(path.c_str(), passMode == 1 ? "wb" : "rb");
    if (file == nullptr) return media::Result::SystemFailure(errno);
    std::fclose(file);
    return media::Result::Ok();
}

}  // namespace codec
