// The volumes the PSP build offers as copy targets: mounted local disks
// that hold a PSP's memory stick or can be one, read from the kernel's
// mount table. Parsing and
// choosing take the table as text so they work on any table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One line of a mountinfo table (the format of /proc/self/mountinfo), with
// its octal escapes ("\040" for a space) decoded.
struct MountEntry {
    std::string root;        // folder of the file system seen at the mount point
    std::string mountPoint;
    std::string fsType;
    std::string source;      // device or other source
    std::string options;     // per-mount options, e.g. "rw,nosuid"
};

// Lines that cannot be read are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// True for a mount that is a local disk volume a user can copy to: its
// source is a device, it is not the root file system, not a folder bound
// elsewhere, not a pseudo, network, FUSE-over-network or optical/image
// (read-only by nature) file system.
bool IsCopyTargetVolume(const MountEntry& m);

// A mounted volume in a drive list: a copy target of the PSP build, or an
// iPod of the iPod build.
struct Volume {
    std::string displayName;  // the volume's label, else its mount folder's name
    int32_t number = -1;      // 2 .. 25
    std::string path;         // mount folder, ending in '/'

    bool operator==(const Volume&) const = default;
};

inline constexpr int32_t kFirstDriveNumber = 2;
inline constexpr int32_t kLastDriveNumber = 25;

// The label of a device path ("/dev/sdb1"), or "" when it has none.
using LabelLookup = std::function<std::string(const std::string& device)>;

// Labels from a folder of label links (normally /dev/disk/by-label): each
// entry's name is a label (udev writes unsafe bytes as "\xNN"), its target
// the device. The lookup resolves symbolic links on both sides.
LabelLookup DiskLabels(const std::string& byLabelFolder = "/dev/disk/by-label");

// Which copy target volumes a list takes; null takes them all.
using VolumeFilter = std::function<bool(const MountEntry& volume)>;

// Whether the disk behind a device path ("/dev/sdb1") holds removable
// media, or is attached by USB or as a memory card.
using RemovableLookup = std::function<bool(const std::string& device)>;

// The answers of the system's block device folder (normally
// /sys/class/block): a device's own "removable" flag or its disk's, or a
// USB or memory card bus on its way.
RemovableLookup RemovableDisks(const std::string& blockFolder = "/sys/class/block");

// A volume that can be a PSP's memory stick: one that holds the stick's
// folders ("PSP" or "MP_ROOT" at its top, in any case), or a removable FAT
// volume (a stick freshly formatted, or one in a card reader) that is not
// an iPod ("iPod_Control" at its top). A hard disk or the home folder is
// none.
VolumeFilter PspStickFilter(RemovableLookup removable);

// The drive list of a mount table: the copy target volumes in table order
// (those `accept` takes), numbered from 2; a device mounted more than once
// is listed once, at its first mount; at most 24 entries.
std::vector<Volume> ListDrives(std::string_view mountInfo, const LabelLookup& labelOf,
                               const VolumeFilter& accept = nullptr);

// Volumes of `mountInfo` (those `accept` takes) not yet in `listed`
// (compared by mount folder), numbered after the highest number in
// `listed`; appended to `listed` and returned. Entries whose volume has gone
// stay (the caller may drop them with GoneDrives).
std::vector<Volume> AddArrivedDrives(std::vector<Volume>& listed, std::string_view mountInfo,
                                       const LabelLookup& labelOf, const VolumeFilter& accept = nullptr);

// Entries of `listed` whose mount folder is no longer a volume of `mountInfo`.
std::vector<Volume> GoneDrives(const std::vector<Volume>& listed, std::string_view mountInfo);

// The number of the entry whose mount folder is `drivePath` (with or without
// a trailing '/'), or -1.
int32_t PreselectedDrive(const std::vector<Volume>& drives, const std::string& drivePath);

// The text of /proc/self/mountinfo ("" when unreadable).
std::string ReadMountInfo(const std::string& file = "/proc/self/mountinfo");

}  // namespace engine
