/*
 * Carries out the whole-file replace with POSIX calls. WriteAll loops over short and interrupted
 * writes. WriteFileAtomically writes, syncs and closes a temporary sibling, then renames it over
 * the target. SyncFolder then flushes the parent folder's entries.
 */
#include "settings/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace settings {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried; a zero count or any other error ends with
        // false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path tmp = file;
    // The process id in the suffix keeps two processes saving the same file from sharing one
    // temporary file.
    tmp += ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // The close result is checked too, since a late write error can surface there. It runs even
    // when writing failed, so the descriptor is not leaked.
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, file, ec);
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    // The rename itself reaches the disk with the folder's entries.
    SyncFolder(file.parent_path());
    return true;
}

}  // namespace settings
