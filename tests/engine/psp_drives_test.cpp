/*
 * Checks how the mounts listed in the kernel's mountinfo text become the numbered drive list: how
 * lines and their escapes are parsed, which volumes are kept and how they are named, numbering
 * from 2 with at most 24 drives, volumes that arrive or leave, and choosing a drive by its folder.
 * Tables are built as text with Line, so each test decides exactly which mounts exist. Other tests
 * build folder trees laid out like the kernel's block device folder and a label folder, and real
 * volume folders for the stick filter.
 */
#include "devices/psp_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Builds one mountinfo line from these fields in order: mount ID, parent 1, device 8:id, root,
// mount point, options, one optional field, the "-" separator, type, source and super options
// "rw". For example, Line(24, "/", "/", "rw,relatime", "ext4", "/dev/nvme0n1p2") gives "24 1 8:24
// / / rw,relatime shared:24 - ext4 /dev/nvme0n1p2 rw".
std::string Line(int id, const std::string& root, const std::string& mountPoint,
                 const std::string& options, const std::string& type, const std::string& source) {
    return std::to_string(id) + " 1 8:" + std::to_string(id) + " " + root + " " + mountPoint + " " +
           options + " shared:" + std::to_string(id) + " - " + type + " " + source + " rw\n";
}

// A machine with one of everything.
const std::string kTable =
    Line(21, "/", "/proc", "rw,nosuid", "proc", "proc") +
    Line(22, "/", "/sys", "rw", "sysfs", "sysfs") +
    Line(23, "/", "/dev", "rw", "devtmpfs", "udev") +
    Line(24, "/", "/", "rw,relatime", "ext4", "/dev/nvme0n1p2") +
    Line(25, "/", "/run/user/1000", "rw", "tmpfs", "tmpfs") +
    Line(26, "/", "/media/ann/PSP", "rw,nosuid,nodev", "vfat", "/dev/sdb1") +
    Line(27, "/", "/home", "rw", "ext4", "/dev/nvme0n1p3") +
    Line(28, "/", "/mnt/films", "rw", "nfs4", "server:/films") +
    Line(29, "/", "/mnt/share", "rw", "cifs", "//server/share") +
    Line(30, "/", "/home/ann/remote", "rw", "fuse.sshfs", "ann@host:") +
    Line(31, "/", "/snap/core/1", "ro", "squashfs", "/dev/loop0") +
    Line(32, "/var/lib/box/hosts", "/etc/hosts", "rw", "ext4", "/dev/nvme0n1p2") +
    Line(33, "/", "/media/ann/My\\040Disk", "rw", "fuseblk", "/dev/sdc1") +
    Line(34, "/", "/media/ann/again", "rw", "vfat", "/dev/sdb1") +
    Line(35, "/", "/media/ann/locked", "ro,nosuid", "vfat", "/dev/sdd1") +
    Line(36, "/", "/media/ann/cdrom", "rw", "iso9660", "/dev/sr0") +
    "a line that is not a mount\n";

// Returns the label for a device, or an empty string for any device not in the map; the lambda
// holds its own copy of the map.
LabelLookup Labels(std::map<std::string, std::string> labels) {
    return [labels](const std::string& device) {
        auto it = labels.find(device);
        return it == labels.end() ? std::string() : it->second;
    };
}

// The table has 17 lines, but one is not a mount, so 16 entries are expected and entry n comes
// from the line with ID 21 + n. Entry 12's mount point is written with the octal escape \040 and
// must read back with a space; entry 11 is the mount whose root is not "/".
TEST(MountTable, ParsesFieldsAndEscapes) {
    const std::vector<MountEntry> entries = ParseMountInfo(kTable);
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_EQ(entries[12].mountPoint, "/media/ann/My Disk");
    EXPECT_EQ(entries[12].fsType, "fuseblk");
    EXPECT_EQ(entries[12].source, "/dev/sdc1");
    EXPECT_EQ(entries[11].root, "/var/lib/box/hosts");
    EXPECT_EQ(entries[14].options, "ro,nosuid");
    // Without optional fields.
    const auto plain = ParseMountInfo("40 1 8:1 / /mnt/x rw - ext4 /dev/sda1 rw");
    // With no optional field, the "-" separator comes straight after the options, and the type and
    // source must still be found after it.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].mountPoint, "/mnt/x");
    EXPECT_EQ(plain[0].source, "/dev/sda1");
}

// Reads the mount table of the machine running the test, so all it can check is that the real text
// parses and has a mount at "/".
TEST(MountTable, TheRealTableHasTheRootFileSystem) {
    const std::vector<MountEntry> entries = ParseMountInfo(ReadMountInfo());
    bool root = false;
    for (const MountEntry& m : entries) root = root || m.mountPoint == "/";
    EXPECT_TRUE(root);
}

// Only three of the sixteen mounts are expected. Left out are proc, sysfs, devtmpfs, "/", tmpfs,
// nfs4, cifs, sshfs, squashfs, the bind mount, the read-only, iso9660 and second mounts of
// /dev/sdb1. Only /dev/sdb1 has a label; the others are named by the last folder of their mount
// point. Paths gain a trailing slash, and numbers count up from 2 in table order.
TEST(DriveList, LocalDisksOnlyNamedByLabelElseFolderNumberedInOrder) {
    const std::vector<Volume> drives = ListDrives(kTable, Labels({{"/dev/sdb1", "PSP STICK"}}));
    EXPECT_EQ(drives, (std::vector<Volume>{{"PSP STICK", 2, "/media/ann/PSP/"},
                                             {"home", 3, "/home/"},
                                             {"My Disk", 4, "/media/ann/My Disk/"}}));
}

// Thirty local disks are mounted but 24 are kept, numbered 2 to 25; because the last one is "d23",
// the first 24 in table order are the ones kept. A null label lookup is accepted.
TEST(DriveList, AtMostTwentyFourEntries) {
    std::string table;
    for (int i = 0; i < 30; ++i)
        table += Line(100 + i, "/", "/mnt/d" + std::to_string(i), "rw", "ext4",
                      "/dev/sd" + std::to_string(i));
    const std::vector<Volume> drives = ListDrives(table, nullptr);
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.front().number, 2);
    EXPECT_EQ(drives.back().number, 25);
    EXPECT_EQ(drives.back().displayName, "d23");
}

// AddArrivedDrives appends to the list it is given and returns only what it added. The exfat
// volume gets 5, one past the last number, while the new tmpfs mount is not a drive. A second call
// with the same table adds nothing, so a volume is never listed twice.
TEST(DriveList, ArrivingVolumeIsAddedWithTheNextNumberOnce) {
    const LabelLookup labels = Labels({{"/dev/sde1", "NEW"}});
    std::vector<Volume> drives = ListDrives(kTable, labels);
    const std::string later = kTable + Line(50, "/", "/media/ann/NEW", "rw", "exfat", "/dev/sde1") +
                              Line(51, "/", "/mnt/tmp", "rw", "tmpfs", "tmpfs");
    const std::vector<Volume> added = AddArrivedDrives(drives, later, labels);
    EXPECT_EQ(added, (std::vector<Volume>{{"NEW", 5, "/media/ann/NEW/"}}));
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[3], added[0]);
    EXPECT_TRUE(AddArrivedDrives(drives, later, labels).empty());
    EXPECT_TRUE(GoneDrives(drives, later).empty());
    // Unmounted again: it is the one gone.
    EXPECT_EQ(GoneDrives(drives, kTable), added);
}

// A folder matches a drive with or without its trailing slash; an unknown folder, an empty string,
// or "/" (which is not listed) gives -1.
TEST(DriveList, PreselectionByMountFolder) {
    const std::vector<Volume> drives = ListDrives(kTable, nullptr);
    struct Case { const char* path; int32_t number; };
    for (const Case& c : {Case{"/media/ann/My Disk/", 4}, Case{"/media/ann/My Disk", 4},
                          Case{"/home/", 3}, Case{"/media/ann/gone/", -1}, Case{"", -1},
                          Case{"/", -1}})
        EXPECT_EQ(PreselectedDrive(drives, c.path), c.number) << c.path;
}

// Only a volume that holds a stick's folders or is a removable FAT volume
// is offered to the PSP; an iPod, a hard disk or the home folder is not.
TEST(DriveList, ThePspIsOfferedOnlyVolumesThatAreOrCanBeItsStick) {
    // Each case becomes a real folder under the temporary folder plus a mount line for it, with
    // IDs from 40, so the filter can look at what the volume holds.
    testing_support::TempDir dir;
    struct Case {
        const char* name;
        const char* type;
        const char* device;
        std::vector<const char*> folders;  // at the volume's top
        bool offered;
    };
    const Case cases[] = {
        {"stick", "vfat", "/dev/sdb1", {"PSP"}, true},
        {"lower", "vfat", "/dev/sdh1", {"psp", "Music"}, true},       // FAT names in any case
        {"videos", "exfat", "/dev/sdc1", {"MP_ROOT"}, true},
        {"copied", "ext4", "/dev/sdi1", {"PSP"}, true},                // the folders tell, whatever holds them
        {"fresh", "vfat", "/dev/sdd1", {}, true},                      // removable FAT, nothing on it yet
        {"ipod", "vfat", "/dev/sde1", {"iPod_Control", "Music"}, false},
        {"usbdisk", "ext4", "/dev/sdf1", {"Films"}, false},            // removable, but no FAT
        {"windows", "vfat", "/dev/sda1", {"EFI"}, false},              // FAT, but fixed
        {"files", "vfat", "/dev/sdg1", {}, false},
    };
    // The only devices the filter is told are removable; /dev/sda1, /dev/sdg1 and the two nvme
    // partitions count as fixed.
    const std::set<std::string> removable = {"/dev/sdb1", "/dev/sdc1", "/dev/sdd1", "/dev/sde1", "/dev/sdf1"};
    std::string table = Line(24, "/", "/", "rw", "ext4", "/dev/nvme0n1p2") +
                        Line(27, "/", "/home", "rw", "ext4", "/dev/nvme0n1p3");
    std::vector<std::string> expected;
    int id = 40;
    for (const Case& c : cases) {
        const fs::path volume = dir / c.name;
        fs::create_directories(volume);
        for (const char* folder : c.folders) fs::create_directories(volume / folder);
        // A file named like the stick's folder is no folder.
        testing_support::WriteFile(volume / "MP_ROOT.txt", "");
        table += Line(id++, "/", volume.string(), "rw", c.type, c.device);
        if (c.offered) expected.push_back(volume.string() + "/");
    }
    // "files" is a fixed FAT volume where the name PSP belongs to a file, which must not count as
    // the stick's folder.
    testing_support::WriteFile(dir / "files" / "PSP", "a file, not a folder");
    const VolumeFilter stick = PspStickFilter([&](const std::string& d) { return removable.count(d) > 0; });
    std::vector<std::string> offered;
    // The filter drops volumes before they are numbered, so the first offered volume still gets 2,
    // and the offered paths keep case order.
    for (const Volume& v : ListDrives(table, nullptr, stick)) offered.push_back(v.path);
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(ListDrives(table, nullptr, stick).front().number, 2);
    // A stick mounted later is reported; the volumes that are none are not.
    std::vector<Volume> listed;
    const fs::path later = dir / "later";
    fs::create_directories(later / "PSP");
    // Starting from an empty list with the new mount first in the table, every offered volume
    // arrives, the new one first; /dev/sdz1 is not removable, so only its PSP folder gets it
    // offered.
    const std::vector<Volume> arrived =
        AddArrivedDrives(listed, Line(90, "/", later.string(), "rw", "vfat", "/dev/sdz1") + table, nullptr, stick);
    ASSERT_EQ(arrived.size(), expected.size() + 1);
    EXPECT_EQ(arrived.front().path, later.string() + "/");
}

// Removable: the disk's own flag, or a USB or memory card bus on its way,
// read from a block device folder laid out as the kernel's.
TEST(DriveList, RemovableDisksFromTheBlockDeviceFolder) {
    testing_support::TempDir dir;
    // Each partition gets a folder under devices, a link to that folder in class/block named after
    // the partition, and an empty file in dev, which is the path the lookup is asked about.
    const fs::path devices = dir / "devices";
    const fs::path block = dir / "class" / "block";
    fs::create_directories(block);
    fs::create_directories(dir / "dev");
    struct Case {
        const char* device;
        const char* at;           // its folder under `devices`
        const char* diskFlag;     // the disk's "removable", "" for none
        bool removable;
    };
    // Expected results: sdb1 is removable through the usb folder on its path even though its flag
    // is 0, sdc1 through its flag, and mmcblk0p1 through its mmc folder; sda1 and the nvme
    // partition are not removable.
    const Case cases[] = {
        {"sdb1", "pci0000:00/0000:00:14.0/usb2/2-1/host6/block/sdb/sdb1", "0", true},
        {"sdc1", "pci0000:00/0000:00:17.0/ata2/host1/block/sdc/sdc1", "1", true},
        {"sda1", "pci0000:00/0000:00:17.0/ata1/host0/block/sda/sda1", "0", false},
        {"mmcblk0p1", "platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0/mmcblk0p1", "0", true},
        {"nvme0n1p2", "pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1/nvme0n1p2", "", false},
    };
    for (const Case& c : cases) {
        const fs::path folder = devices / c.at;
        fs::create_directories(folder);
        // The flag is written in the parent folder, which is the whole disk's folder rather than
        // the partition's; the nvme case gets no flag file.
        if (*c.diskFlag) testing_support::WriteFile(folder.parent_path() / "removable", c.diskFlag);
        fs::create_directory_symlink(folder, block / c.device);
        testing_support::WriteFile(dir / "dev" / c.device, "");
    }
    const RemovableLookup removable = RemovableDisks(block.string());
    for (const Case& c : cases) EXPECT_EQ(removable((dir / "dev" / c.device).string()), c.removable) << c.device;
    // A device with no entry in class/block reads as not removable.
    EXPECT_FALSE(removable((dir / "dev" / "gone").string()));
}

// The label folder holds links named by label, with a space written as \x20, each pointing at its
// device. A path that reaches the device through another link, as in mapper, must give the same
// label. A device without a link gets an empty label, and so does any device when the folder does
// not exist.
TEST(DriveList, LabelsFromALabelFolderThroughLinks) {
    testing_support::TempDir dir;
    fs::create_directories(dir / "dev");
    fs::create_directories(dir / "by-label");
    fs::create_directories(dir / "mapper");
    testing_support::WriteFile(dir / "dev" / "sdb1", "");
    testing_support::WriteFile(dir / "dev" / "sdc1", "");
    fs::create_symlink("../dev/sdb1", dir / "by-label" / "MY\\x20STICK");
    fs::create_symlink("../dev/sdb1", dir / "mapper" / "stick");
    const LabelLookup labelOf = DiskLabels((dir / "by-label").string());
    EXPECT_EQ(labelOf((dir / "dev" / "sdb1").string()), "MY STICK");
    EXPECT_EQ(labelOf((dir / "mapper" / "stick").string()), "MY STICK");
    EXPECT_EQ(labelOf((dir / "dev" / "sdc1").string()), "");
    EXPECT_EQ(DiskLabels((dir / "missing").string())("/dev/sdb1"), "");
}

}  // namespace
}  // namespace engine
