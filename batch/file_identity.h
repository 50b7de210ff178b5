// Which file a path names, whatever way it is spelt: "./a.mp4",
// "../x/a.mp4", a symbolic link to it and a hard link all name the same one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the path names no file (or it cannot be looked at).
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace engine
