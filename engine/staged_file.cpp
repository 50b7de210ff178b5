/*
 * Creates a file under a hidden, randomly suffixed name in its destination's folder. Save syncs
 * it, renames it over the final name and syncs the folder; Discard closes and unlinks whatever was
 * not saved. fd_ and path_ are the shared state: fd_ is -1 once the file is closed, and path_ is
 * empty once the file is renamed or removed. Create calls Discard first, so one object can be
 * reused, and Save without a successful Create returns -EBADF.
 */
#include "engine/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <random>

namespace engine {

namespace {

// Each suffix character is drawn from 62 letters and digits; sizeof counts the terminator, hence
// the -1 below.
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
    // A non-positive answer (no limit, or an error) falls back to NAME_MAX.
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

// When errno holds no positive code, -EIO is returned, so a failure never reads as 0.
int32_t ErrnoResult() { return errno > 0 ? -errno : -EIO; }

// The new name of a file reaches the disk too (best effort: some file
// systems refuse to sync a folder).
void SyncFolder(const std::string& folder) {
    // When the folder cannot be opened, the sync is skipped silently.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Example: "a.mp4" with suffix "k3Xz9q" and longest 10 gives fixed 8 and room 2, so the name is
// cut to "a." and the result is ".a..k3Xz9q", exactly 10 bytes.
std::string HiddenNameFor(const std::string& finalName, const std::string& unique, size_t longest) {
    std::string name = finalName;
    const size_t fixed = 2 + unique.size();
    const size_t room = longest > fixed ? longest - fixed : 0;
    if (name.size() > room) {
        // cut indexes the first dropped byte; if that is a continuation byte (10xxxxxx), its
        // character began earlier, so that whole character is dropped too.
        size_t cut = room;
        // Not inside a UTF-8 sequence: step back over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return "." + name + "." + unique;
}

int32_t StagedFile::Create(const std::string& finalPath) {
    Discard();
    const std::filesystem::path target(finalPath);
    const std::string name = target.filename().string();
    // A bare name lives in the working folder.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const size_t longest = LongestName(folder);
    // A path ending in a separator, such as "/out/", has an empty file name.
    if (name.empty()) return -EISDIR;
    // The final name must fit as it is, even though the hidden name may be shortened.
    if (name.size() > longest) return -ENAMETOOLONG;
    struct stat st {};
    // lstat, not stat, so a symbolic link to a folder is not refused; rename later replaces the
    // link itself.
    if (::lstat(finalPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return -EISDIR;

    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = (std::filesystem::path(folder) / HiddenNameFor(name, UniquePart(random), longest)).string();
        // O_EXCL never opens or follows anything already at the hidden name; EEXIST retries with a
        // new suffix, up to 100 times, and any other error ends at once.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            return 0;
        }
        if (errno != EEXIST) return ErrnoResult();
    }
    return -EEXIST;
}

int32_t StagedFile::Save(const std::string& finalPath) {
    if (fd_ < 0) return -EBADF;
    int32_t result = 0;
    // The bytes reach the disk before the name points at them. A close error also counts, and only
    // the first error is kept.
    if (::fsync(fd_) != 0) result = ErrnoResult();
    if (::close(fd_) != 0 && result == 0) result = ErrnoResult();
    // Cleared whatever happened, so Discard never closes it again.
    fd_ = -1;
    // Renaming only after a clean sync replaces any file at finalPath in one step.
    if (result == 0 && ::rename(path_.c_str(), finalPath.c_str()) != 0) result = ErrnoResult();
    if (result != 0) {
        ::unlink(path_.c_str());
        path_.clear();
        return result;
    }
    // Cleared so the destructor's Discard does not unlink the saved file's old name.
    path_.clear();
    const std::filesystem::path target(finalPath);
    // Persists the rename itself; the folder is derived as in Create.
    SyncFolder(target.has_parent_path() ? target.parent_path().string() : ".");
    return 0;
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
