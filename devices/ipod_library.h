// The iPod as pelicast's media library: an iPod plays only what its own
// database (iPod_Control/iTunes/iTunesDB) lists, so each converted file is
// copied into the iPod's music folders and added to that database as a
// movie, through libgpod. Nothing the iPod holds is changed: tracks,
// playlists and files are only added to, the previous database is kept as
// iTunesDB.bak before the new one replaces it, and files whose addition did
// not reach the database are removed again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/media_library.h"
#include "devices/psp_drives.h"

namespace engine {

inline constexpr std::string_view kNoIpodText = "No iPod is connected.";

// True when `folder` holds an iPod database where libgpod looks for one.
bool HoldsIpodDatabase(const std::string& folder);

// Well when files can be added to an iPod at `folder`, else why not (it is
// not an iPod, or its database cannot be read). Writes nothing.
media::Result IpodRefusal(const std::string& folder);

// The mounted iPods of a mount table: those volumes of ListDrives that hold
// an iPod database, with their numbers and names from there.
std::vector<Volume> ListIpods(std::string_view mountInfo, const LabelLookup& labelOf);

struct IpodOptions {
    size_t copyChunk = kDefaultCopyChunk;
    // Free bytes of the file system holding `path`; null: asks the system.
    std::function<std::optional<uint64_t>(const std::string& path)> freeSpace;
};

// Room a file must leave on the iPod for the database's backup and its
// replacement to be written after it.
uint64_t IpodDatabaseReserve(uint64_t databaseBytes);

class IpodLibrary : public MediaLibrary {
public:
    explicit IpodLibrary(std::string mountFolder, IpodOptions options = {});
    std::string Name() const override { return "iPod"; }
    bool Available() const override;
    std::string UnavailableReason() const override;
    // Reads the database; each AddFile copies one file in and lists it, and
    // Finish writes the database once.
    media::ResultOr<std::unique_ptr<MediaLibraryConnection>> Connect() override;

private:
    std::string mount_;
    IpodOptions options_;
};

}  // namespace engine
