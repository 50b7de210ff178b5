/*
 * Writes output through a POSIX file descriptor that PosixOutputFile owns, closes on destruction
 * and tracks its own position for. Errors come back as negative errno values, and OutputFileOn
 * turns a failed descriptor into nullptr.
 */
#include "mp4/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mp4 {
namespace {

// A descriptor-backed file; the descriptor is closed with the object.
class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : fd_(fd) {}
    ~PosixOutputFile() override { ::close(fd_); }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    int32_t Write(const uint8_t* data, size_t size) override {
        while (size > 0) {
            // Partial writes and EINTR loop until every byte is out; position_ counts only bytes
            // written, so after a failure Tell reports how far the write got.
            ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno > 0 ? -errno : -EIO;
            }
            // A write of zero bytes would loop forever, so it counts as EIO.
            if (n == 0) return -EIO;
            data += n;
            size -= static_cast<size_t>(n);
            position_ += n;
        }
        return 0;
    }

    int32_t Seek(int64_t position) override {
        if (position < 0) return -EINVAL;
        if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return errno > 0 ? -errno : -EIO;
        // position_ changes only after lseek succeeds.
        position_ = position;
        return 0;
    }

    int64_t Tell() const override { return position_; }

private:
    int fd_;
    int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<OutputFile> OpenOutputFile(const std::filesystem::path& path) {
    // Creates or truncates; the process umask narrows the 0666 mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return OutputFileOn(fd);
}

std::unique_ptr<OutputFile> OutputFileOn(int fd) {
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutputFile>(fd);
}

}  // namespace mp4
