/*
 * Identifies a file by the device and inode numbers stat reports, following symbolic links, so
 * every path to the file compares equal.
 */
#include "batch/file_identity.h"

#include <sys/stat.h>

namespace engine {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace engine
