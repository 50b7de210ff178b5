#include "convert/statistics_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

namespace engine {

namespace {

constexpr std::array<std::string_view, 2> kPrefixes = {"pelicast-passes-", "gannetcast-passes-"};

std::filesystem::path TempFolder() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : dir;
}

// Removes the files directly inside the open folder `folder` (the encoders
// make nothing deeper); a link is removed itself, never followed.
void EmptyFolder(int folder) {
    FolderListing listing = ListFolder(folder);
    if (!listing) return;
    ::rewinddir(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") ::unlinkat(folder, entry->d_name, 0);
    }
}

// Takes the lock of the folder `name` in `parent` without waiting and
// removes the folder with its files; nothing when a live run holds it or
// it is not a folder of this user.
void RemoveUnheld(int parent, const char* name) {
    const FileDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return;
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid()) return;
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return;
    EmptyFolder(folder.get());
    ::unlinkat(parent, name, AT_REMOVEDIR);
}  // the lock goes with the descriptor

bool IsStatisticsFolder(std::string_view name) {
    for (std::string_view prefix : kPrefixes)
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) return true;
    return false;
}

}  // namespace

StatisticsFile::~StatisticsFile() {
    if (!lock_.valid()) return;
    EmptyFolder(lock_.get());
    ::rmdir(folder_.c_str());
}

bool StatisticsFile::Make(settings::DeviceKind device) {
    const std::filesystem::path temp = TempFolder();
    RemoveStaleStatistics(temp);
    const std::string_view prefix = device == settings::DeviceKind::Psp ? kPrefixes[1] : kPrefixes[0];
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string folder = (temp / (std::string(prefix) + "XXXXXX")).string();
        if (::mkdtemp(folder.data()) == nullptr) return false;
        // Another run's clean-up may take the folder before it is locked:
        // then it cannot be opened, or it is found removed once locked.
        FileDescriptor lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!lock.valid()) continue;
        int locked = 0;
        do {
            locked = ::flock(lock.get(), LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat st {};
        if (locked != 0 || ::fstat(lock.get(), &st) != 0 || st.st_nlink == 0) continue;
        lock_ = std::move(lock);
        folder_ = folder;
        path_ = folder + "/statistics";
        return true;
    }
    return false;
}

void RemoveStaleStatistics(const std::filesystem::path& tempFolder) {
    const FileDescriptor parent(::open(tempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return;
    FolderListing listing = ListFolder(parent.get());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get()))
        if (IsStatisticsFolder(entry->d_name)) RemoveUnheld(parent.get(), entry->d_name);
}

void RemoveStaleStatistics() { RemoveStaleStatistics(TempFolder()); }

}  // namespace engine
