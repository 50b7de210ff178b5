// Owners of the system's file handles: a descriptor closed, and a folder
// listing closed, when its owner goes.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace engine {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct FolderListingCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using FolderListing = std::unique_ptr<DIR, FolderListingCloser>;

// A listing of the open folder `folder` (on a descriptor of its own, so
// that `folder` stays open); empty when none can be had.
inline FolderListing ListFolder(int folder) {
    const int own = ::dup(folder);
    if (own < 0) return nullptr;
    DIR* listing = ::fdopendir(own);
    if (listing == nullptr) ::close(own);
    return FolderListing(listing);
}

}  // namespace engine
