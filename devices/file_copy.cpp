/*
 * Copies a regular file into a newly created target in chunks, polling a stop hook before each
 * read and reporting progress after each write. Fd closes descriptors on every early return. Once
 * the target exists, the abandon path closes and unlinks it, so a failure or stop leaves no
 * partial file. Failures before the target is created touch no target at all.
 */
#include "devices/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace engine {

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes now and reports whether closing succeeded.
    bool Close() {
        // The descriptor is marked closed before closing, so the destructor never closes it a
        // second time, even when close fails.
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

// Loops over short writes and retries on EINTR. On failure, errno is left for the caller to
// report.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FileCopyOutcome CopyFileInChunks(const std::string& source, const std::string& target,
                                 const FileCopyHooks& hooks, size_t chunkSize) {
    // A zero-sized buffer would read 0 bytes, which the loop takes as the end of the file.
    if (chunkSize == 0) chunkSize = kDefaultCopyChunk;
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return {FileCopyResult::Failed, errno};
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return {FileCopyResult::Failed, errno};
    if (!S_ISREG(st.st_mode)) return {FileCopyResult::Failed, EINVAL};
    // The size at opening bounds the copy: the loop stops there, so bytes appended afterwards are
    // not copied.
    const uint64_t total = static_cast<uint64_t>(st.st_size);

    // From here on the target is this call's to remove. An existing target is reported as
    // TargetExists and left alone.
    Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.fd < 0) {
        const int e = errno;
        return {e == EEXIST ? FileCopyResult::TargetExists : FileCopyResult::Failed, e};
    }
    auto abandon = [&](FileCopyResult result, int error) -> FileCopyOutcome {
        out.Close();
        ::unlink(target.c_str());
        return {result, error};
    };

    std::vector<char> buffer(chunkSize);
    uint64_t done = 0;
    if (hooks.progress) hooks.progress(done, total);
    for (;;) {
        if (hooks.stopRequested && hooks.stopRequested()) return abandon(FileCopyResult::Stopped, 0);
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(FileCopyResult::Failed, errno);
        }
        if (n == 0) {
            // The source ended early: it was cut short while being copied.
            if (done < total) return abandon(FileCopyResult::Failed, EIO);
            break;
        }
        if (!WriteAll(out.fd, buffer.data(), static_cast<size_t>(n)))
            return abandon(FileCopyResult::Failed, errno);
        done += static_cast<uint64_t>(n);
        if (hooks.progress) hooks.progress(done, total);
        // Stops at the stated size without another read. An empty source reads 0 at once and
        // breaks above.
        if (done >= total) break;
    }
    if (::fsync(out.fd) != 0) return abandon(FileCopyResult::Failed, errno);
    // Close has already cleared the descriptor, so abandon, which would close again, is bypassed
    // and the target is removed directly.
    if (!out.Close()) {
        const int e = errno;
        ::unlink(target.c_str());
        return {FileCopyResult::Failed, e};
    }
    return {FileCopyResult::Copied, 0};
}

}  // namespace engine
