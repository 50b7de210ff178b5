/*
 * Reserves a unique name in the temporary folder and, on destruction, removes that path and its
 * companion suffixes; errors from removal are ignored.
 */
#include "engine/statistics_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine {

StatisticsFile::~StatisticsFile() {
    if (path_.empty()) return;
    std::error_code ec;
    // The encoders may keep companion files beside the statistics.
    for (const char* suffix : {"", ".mbtree", ".temp", ".mbtree.temp"}) std::filesystem::remove(path_ + suffix, ec);
}

bool StatisticsFile::Make() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    // Without a usable temporary folder, "/tmp" is used.
    if (ec) dir = "/tmp";
    std::string pattern = (dir / "mp4XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    // Only the name is kept: path_ names no file until something creates it there.
    std::filesystem::remove(pattern, ec);
    path_ = pattern;
    return true;
}

}  // namespace engine
