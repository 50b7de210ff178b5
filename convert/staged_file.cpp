#include "convert/staged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <random>

#include "settings/atomic_file.h"

namespace engine {

namespace {

constexpr size_t kUniqueLength = 6;

std::string UniquePart(std::mt19937& random) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    for (size_t i = 0; i < kUniqueLength; ++i) out += kLetters[random() % (sizeof kLetters - 1)];
    return out;
}

// Longest file name the folder takes.
size_t LongestName(const std::string& folder) {
    errno = 0;
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

// The error number of the call that just failed.
int LastError() { return errno > 0 ? errno : EIO; }

// The name through which the open file `fd` can be linked.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

std::string HiddenNameFor(const std::string& finalName, const std::string& unique, size_t longest) {
    std::string name = finalName;
    const size_t fixed = 2 + unique.size();
    const size_t room = longest > fixed ? longest - fixed : 0;
    if (name.size() > room) {
        size_t cut = room;
        // Not inside a UTF-8 sequence: step back over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return "." + name + "." + unique;
}

namespace {

// A file with no name in `folder`, or -1 (errno set) where the system or
// the file system makes none, or a name could not be given to it later.
int NamelessFile(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // The name is given through /proc: without it the file could never
    // have one.
    if (::access(ProcPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

// Gives the nameless file `fd` a hidden name in `folder` beside `name`.
// The hidden path, or empty (errno set).
std::string LinkUnderHiddenName(int fd, const std::string& folder, const std::string& name) {
    const size_t longest = LongestName(folder);
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            (std::filesystem::path(folder) / HiddenNameFor(name, UniquePart(random), longest)).string();
        if (::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return path;
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace

media::Result StagedFile::Create(const std::string& finalPath) {
    Discard();
    const std::filesystem::path target(finalPath);
    const std::string name = target.filename().string();
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const size_t longest = LongestName(folder);
    if (name.empty()) return media::Result::SystemFailure(EISDIR);
    if (name.size() > longest) return media::Result::SystemFailure(ENAMETOOLONG);
    struct stat st {};
    if (::lstat(finalPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return media::Result::SystemFailure(EISDIR);
    folder_ = folder;

    // No name while it is written.
    if (const int fd = NamelessFile(folder); fd >= 0) {
        fd_ = fd;
        return media::Result::Ok();
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return media::Result::SystemFailure(LastError());

    // Else a hidden name.
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = (std::filesystem::path(folder) / HiddenNameFor(name, UniquePart(random), longest)).string();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            return media::Result::Ok();
        }
        if (errno != EEXIST) return media::Result::SystemFailure(LastError());
    }
    return media::Result::SystemFailure(EEXIST);
}

media::Result StagedFile::Save(const std::string& finalPath, Existing existing) {
    if (fd_ < 0) return media::Result::SystemFailure(EBADF);
    int error = ::fsync(fd_) == 0 ? 0 : LastError();
    if (error == 0 && path_.empty()) error = SaveNameless(finalPath, existing);
    if (::close(fd_) != 0 && error == 0) error = LastError();
    fd_ = -1;
    if (error == 0 && !path_.empty()) error = SaveHidden(finalPath, existing);
    if (error != 0 && !path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    if (error != 0) return media::Result::SystemFailure(error);
    settings::SyncFolder(folder_);
    return media::Result::Ok();
}

// A new name is given at once (a link never replaces anything); an
// existing one is replaced by a rename from a hidden name, so that the
// old file stays whole until the new one takes its place. 0, or the
// error number.
int StagedFile::SaveNameless(const std::string& finalPath, Existing existing) {
    if (::linkat(AT_FDCWD, ProcPath(fd_).c_str(), AT_FDCWD, finalPath.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST || existing == Existing::Keep) return LastError();
    const std::string hidden =
        LinkUnderHiddenName(fd_, folder_, std::filesystem::path(finalPath).filename().string());
    if (hidden.empty()) return LastError();
    if (::rename(hidden.c_str(), finalPath.c_str()) == 0) return 0;
    const int error = LastError();
    ::unlink(hidden.c_str());
    return error;
}

// The hidden name becomes the final one: by a rename, which replaces what
// has the name, or one that refuses to. Where the file system renames
// only the first way, a hard link refuses as well; without hard links (a
// memory card's FAT), a look just before the rename has to do. 0, or the
// error number.
int StagedFile::SaveHidden(const std::string& finalPath, Existing existing) {
    if (existing == Existing::Replace) return ::rename(path_.c_str(), finalPath.c_str()) == 0 ? 0 : LastError();
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return LastError();
    if (::link(path_.c_str(), finalPath.c_str()) == 0) {
        ::unlink(path_.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    if (::lstat(finalPath.c_str(), &st) == 0) return EEXIST;
    return ::rename(path_.c_str(), finalPath.c_str()) == 0 ? 0 : LastError();
}

void StagedFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

}  // namespace engine
