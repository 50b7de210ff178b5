#include "devices/psp_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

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

LabelLookup Labels(std::map<std::string, std::string> labels) {
    return [labels](const std::string& device) {
        auto it = labels.find(device);
        return it == labels.end() ? std::string() : it->second;
    };
}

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
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].mountPoint, "/mnt/x");
    EXPECT_EQ(plain[0].source, "/dev/sda1");
}

TEST(MountTable, TheRealTableHasTheRootFileSystem) {
    const std::vector<MountEntry> entries = ParseMountInfo(ReadMountInfo());
    bool root = false;
    for (const MountEntry& m : entries) root = root || m.mountPoint == "/";
    EXPECT_TRUE(root);
}

TEST(DriveList, LocalDisksOnlyNamedByLabelElseFolderNumberedInOrder) {
    const std::vector<Volume> drives = ListDrives(kTable, Labels({{"/dev/sdb1", "PSP STICK"}}));
    EXPECT_EQ(drives, (std::vector<Volume>{{"PSP STICK", 2, "/media/ann/PSP/"},
                                             {"home", 3, "/home/"},
                                             {"My Disk", 4, "/media/ann/My Disk/"}}));
}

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

TEST(DriveList, PreselectionByMountFolder) {
    const std::vector<Volume> drives = ListDrives(kTable, nullptr);
    struct Case { const char* path; int32_t number; };
    for (const Case& c : {Case{"/media/ann/My Disk/", 4}, Case{"/media/ann/My Disk", 4},
                          Case{"/home/", 3}, Case{"/media/ann/gone/", -1}, Case{"", -1},
                          Case{"/", -1}})
        EXPECT_EQ(PreselectedDrive(drives, c.path), c.number) << c.path;
}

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
