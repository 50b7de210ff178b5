/*
 * Turns a mount table, in the layout of Linux's mountinfo, into the numbered list of volumes that
 * files can be copied to. ParseMountInfo splits each line into MountEntry fields, and
 * IsCopyTargetVolume keeps writable volumes backed by a /dev device. Volumes adds an optional
 * filter such as PspStickFilter and drops repeats. AddArrivedDrives and GoneDrives then compare a
 * listed set with a fresh table by mount path. DiskLabels and RemovableDisks return lookups that
 * read a label folder and a block-device folder, to name volumes and to tell removable disks.
 */
#include "devices/psp_drives.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>

namespace engine {

namespace {

namespace fs = std::filesystem;

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Mount tables write space, tab, newline and backslash as "\ooo".
std::string DecodeOctal(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a backslash followed by three octal digits is an escape: "\040" becomes
        // (0<<6)|(4<<3)|0 = 32, a space. Any other backslash is copied as it is.
        if (s[i] == '\\' && i + 3 < s.size() && IsOctal(s[i + 1]) && IsOctal(s[i + 2]) && IsOctal(s[i + 3])) {
            out.push_back(static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) |
                                            (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev writes unsafe bytes of a label as "\xNN".
std::string DecodeUdevName(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
            HexValue(s[i + 2]) >= 0 && HexValue(s[i + 3]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 2]) * 16 + HexValue(s[i + 3])));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Splits on runs of spaces and tabs, so repeated separators yield no empty fields: "a  b" gives
// {"a","b"}.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool HasOption(std::string_view options, std::string_view option) {
    size_t i = 0;
    // Compares whole comma-separated items, so "ro,noatime" holds "ro" while "rw,relatime" and
    // "rootcontext=x" do not. Running up to size() inclusive checks the last item; i = j + 1 past
    // the end stops the loop.
    while (i <= options.size()) {
        size_t j = options.find(',', i);
        if (j == std::string_view::npos) j = options.size();
        if (options.substr(i, j - i) == option) return true;
        i = j + 1;
    }
    return false;
}

// File systems with no device behind them, reached over a network, or
// read-only by nature (optical discs and images).
constexpr std::array<std::string_view, 22> kExcludedTypes = {
    "tmpfs",     "ramfs",   "devtmpfs", "proc",      "sysfs",  "overlay", "squashfs", "erofs",
    "iso9660",   "udf",     "nfs",      "nfs4",      "cifs",   "smb3",    "smbfs",    "ncpfs",
    "ceph",      "glusterfs", "9p",     "afs",       "davfs",  "autofs"};

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

std::string FolderName(const std::string& mountPoint) {
    std::string p = mountPoint;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::vector<MountEntry> Volumes(std::string_view mountInfo, const VolumeFilter& accept = nullptr) {
    std::vector<MountEntry> out;
    for (MountEntry& m : ParseMountInfo(mountInfo)) {
        if (!IsCopyTargetVolume(m)) continue;
        if (accept && !accept(m)) continue;
        // The first entry for a device or a mount point wins, so a device mounted twice is listed
        // once, at its first place in the table.
        const bool seen = std::any_of(out.begin(), out.end(), [&](const MountEntry& o) {
            return o.source == m.source || o.mountPoint == m.mountPoint;
        });
        if (!seen) out.push_back(std::move(m));
    }
    return out;
}

Volume DriveOf(const MountEntry& m, int32_t number, const LabelLookup& labelOf) {
    Volume d;
    // A missing or empty label falls back to the mount point's last folder name.
    d.displayName = labelOf ? labelOf(m.source) : std::string();
    if (d.displayName.empty()) d.displayName = FolderName(m.mountPoint);
    d.number = number;
    // Paths always end in a slash, so path comparisons in this file match however the mount point
    // was written.
    d.path = WithSlash(m.mountPoint);
    return d;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> f = Fields(text.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        // Optional fields may stand between the options and "-", so the dash must be at index 6 or
        // later, with type and source after it. Any other line is skipped.
        if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) continue;
        MountEntry m;
        m.root = DecodeOctal(f[3]);
        m.mountPoint = DecodeOctal(f[4]);
        m.options = std::string(f[5]);
        m.fsType = DecodeOctal(*(dash + 1));
        m.source = DecodeOctal(*(dash + 2));
        out.push_back(std::move(m));
    }
    return out;
}

bool IsCopyTargetVolume(const MountEntry& m) {
    if (m.mountPoint.empty() || m.mountPoint == "/") return false;
    if (m.root != "/") return false;  // a folder bound to another place
    if (m.source.rfind("/dev/", 0) != 0) return false;
    if (m.fsType.rfind("fuse.", 0) == 0) return false;  // sshfs and the like
    if (std::find(kExcludedTypes.begin(), kExcludedTypes.end(), m.fsType) != kExcludedTypes.end())
        return false;
    if (HasOption(m.options, "ro")) return false;
    return true;
}

LabelLookup DiskLabels(const std::string& byLabelFolder) {
    auto labels = std::make_shared<std::map<std::string, std::string>>();
    std::error_code ec;
    // The labels are read once, when DiskLabels is called, into a map shared by every copy of the
    // returned lookup. An unreadable folder gives an empty map, so every lookup returns "".
    for (fs::directory_iterator it(byLabelFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // Keys are canonical paths, so a link and the device node it points to find the same
        // label.
        const fs::path device = fs::canonical(it->path(), ec2);
        if (ec2) continue;
        labels->emplace(device.string(), DecodeUdevName(it->path().filename().string()));
    }
    return [labels](const std::string& device) -> std::string {
        std::error_code err;
        const fs::path p = fs::canonical(device, err);
        // A device path that cannot be resolved is looked up as written.
        const std::string key = err ? device : p.string();
        auto it = labels->find(key);
        return it == labels->end() ? std::string() : it->second;
    };
}

RemovableLookup RemovableDisks(const std::string& blockFolder) {
    return [blockFolder](const std::string& device) {
        std::error_code ec;
        const fs::path node = fs::canonical(device, ec);
        if (ec) return false;
        // The device's folder lies inside its disk's ("…/sdb/sdb1"), and on
        // the path of the bus the disk hangs from ("…/usb2/…").
        const fs::path folder = fs::canonical(fs::path(blockFolder) / node.filename(), ec);
        if (ec) return false;
        const std::string where = folder.string();
        // A USB or MMC bus in the path decides at once.
        if (where.find("/usb") != std::string::npos || where.find("/mmc") != std::string::npos) return true;
        // Otherwise the first readable "removable" file decides, checking the partition's folder
        // and then the disk's; '1' means removable.
        for (const fs::path& f : {folder, folder.parent_path()}) {
            std::ifstream flag(f / "removable");
            char c = 0;
            if (flag.get(c)) return c == '1';
        }
        return false;
    };
}

namespace {

bool IsFat(std::string_view fsType) {
    return fsType == "vfat" || fsType == "msdos" || fsType == "fat" || fsType == "exfat";
}

bool SameLetters(std::string_view a, std::string_view b) {
    // Bytes are compared through std::toupper, so "psp" matches "PSP".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Whether one of `names` is a folder at the top of the volume, named in
// any case (as FAT finds them).
bool HoldsFolder(const std::string& mountPoint, std::initializer_list<std::string_view> names) {
    std::error_code ec;
    // Only the top level is read, and an error while listing ends the search with false.
    for (fs::directory_iterator it(mountPoint, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (std::string_view n : names)
            if (SameLetters(name, n) && it->is_directory(ec)) return true;
    }
    return false;
}

}  // namespace

VolumeFilter PspStickFilter(RemovableLookup removable) {
    return [removable = std::move(removable)](const MountEntry& m) {
        // The order matters. A PSP or MP_ROOT folder marks a stick even on a non-FAT or fixed
        // volume, and an iPod_Control folder refuses the volume before the FAT test. Otherwise the
        // volume needs FAT and a removable answer, so a null lookup accepts only marked volumes.
        if (HoldsFolder(m.mountPoint, {"PSP", "MP_ROOT"})) return true;
        // An iPod is a removable FAT volume too.
        if (HoldsFolder(m.mountPoint, {"iPod_Control"})) return false;
        return IsFat(m.fsType) && removable && removable(m.source);
    };
}

std::vector<Volume> ListDrives(std::string_view mountInfo, const LabelLookup& labelOf, const VolumeFilter& accept) {
    std::vector<Volume> drives;
    return AddArrivedDrives(drives, mountInfo, labelOf, accept);
}

std::vector<Volume> AddArrivedDrives(std::vector<Volume>& listed, std::string_view mountInfo,
                                       const LabelLookup& labelOf, const VolumeFilter& accept) {
    int32_t next = kFirstDriveNumber;
    // Numbers continue after the highest listed one and are not reused: with 2 and 5 listed, the
    // next is 6, or kFirstDriveNumber if that is higher.
    for (const Volume& d : listed) next = std::max(next, d.number + 1);
    std::vector<Volume> added;
    for (const MountEntry& m : Volumes(mountInfo, accept)) {
        // Volumes beyond kLastDriveNumber are not listed.
        if (next > kLastDriveNumber) break;
        const std::string path = WithSlash(m.mountPoint);
        const bool known = std::any_of(listed.begin(), listed.end(),
                                       [&](const Volume& d) { return d.path == path; });
        if (known) continue;
        added.push_back(DriveOf(m, next++, labelOf));
        // New volumes are appended to `listed` as well as returned.
        listed.push_back(added.back());
    }
    return added;
}

std::vector<Volume> GoneDrives(const std::vector<Volume>& listed, std::string_view mountInfo) {
    // There is no filter here, so a volume is gone only when its mount point has left the table or
    // no longer passes IsCopyTargetVolume, for example after a read-only remount.
    const std::vector<MountEntry> volumes = Volumes(mountInfo);
    std::vector<Volume> gone;
    for (const Volume& d : listed) {
        const bool present = std::any_of(volumes.begin(), volumes.end(), [&](const MountEntry& m) {
            return WithSlash(m.mountPoint) == d.path;
        });
        if (!present) gone.push_back(d);
    }
    return gone;
}

int32_t PreselectedDrive(const std::vector<Volume>& drives, const std::string& drivePath) {
    // Returns -1 when no path is given or no listed volume has it. The slash is added so that
    // "/media/STICK" matches "/media/STICK/".
    if (drivePath.empty()) return -1;
    const std::string want = WithSlash(drivePath);
    for (const Volume& d : drives)
        if (d.path == want) return d.number;
    return -1;
}

std::string ReadMountInfo(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty text, which ParseMountInfo turns into no
    // entries.
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace engine
