/*
 * Tests reading and writing of ConversionSettings for the iPod and PSP profiles, using files in
 * temporary folders. LoadSettings and ReadSettings fall back to each profile's defaults and clamp
 * hand-edited values. SaveSettings writes every known key in a fixed order and keeps keys and
 * sections it does not know. ReadNamedSettings refuses anything that is not a regular file of
 * bounded size, with an errno and a reason. The location tests set XDG_CONFIG_HOME and HOME with
 * setenv, so the folders they check depend on that environment.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

#include "settings/ini_file.h"
#include "settings/program_folders.h"
#include "settings/settings_file.h"
#include "tests/support/test_support.h"

using namespace settings;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// With no settings file, loading gives DefaultSettings with the output folder set to the documents
// folder, the device's folder name and a trailing slash. The documents folder and its missing
// parent are created along the way.
TEST(SettingsFile, NoFileGivesEachBuildsDefaultsAndCreatesFolders) {
    TempDir dir;
    fs::path docs = dir / "home/Documents";  // missing with its parent
    ConversionSettings ipod = LoadSettings(IpodProfile(), dir / "none.ini", docs);
    ConversionSettings expect = DefaultSettings(IpodProfile());
    expect.outputFolder = (docs / "My iPod Video").string() + "/";
    EXPECT_EQ(ipod, expect);
    EXPECT_TRUE(fs::is_directory(docs / "My iPod Video"));

    // PSP defaults differ from the iPod's: 368x208, both aspect settings at 1 and no PSP drive,
    // shown as -1.
    ConversionSettings psp = LoadSettings(PspProfile(), dir / "none.ini", docs);
    EXPECT_EQ(psp.width, 368);
    EXPECT_EQ(psp.height, 208);
    EXPECT_EQ(psp.displayAspectRatio, 1);
    EXPECT_EQ(psp.sourceAspectRatio, 1);
    EXPECT_EQ(psp.pspDrive, -1);
    EXPECT_EQ(psp.outputFolder, (docs / "My PSP Video").string() + "/");
    // The device's own folders are made as files go into them, not here.
    EXPECT_TRUE(fs::is_directory(docs / "My PSP Video"));
    EXPECT_TRUE(fs::is_empty(docs / "My PSP Video"));
}

// An existing file is edited, not replaced. The section spelled [pspvideosettings] and the key
// spelled width keep their spelling, but width takes the saved 368. Mine=42 stays after the known
// keys, [Elsewhere] stays in place and the missing sections are appended. The PSP keeps its output
// folder in its own [PSPOutputFolder] section.
TEST(SettingsFile, SaveWritesEveryKeyInOrderAndLoadReadsItBack) {
    TempDir dir;
    fs::path file = dir / "settings.ini";
    WriteFile(file, "[pspvideosettings]\nwidth=1\nMine=42\n[Elsewhere]\nKeep=me\n");
    ConversionSettings s = DefaultSettings(PspProfile());
    // Each field is moved off its default, so the round trip below shows that each one is stored.
    s.format = 0;
    s.bitrate = 1000;
    s.shutdown = 1;
    s.pspDrive = 5;
    s.pspDrivePath = "/media/u/PSP";
    s.deinterlace = 2;
    s.crop = 1;
    s.volume = 1;
    s.outputFolder = (dir / "out").string() + "/";
    s.audioLanguage = {"jpn", "ger"};
    s.subtitles = media::SubtitleMode::Forced;
    s.subtitleLanguage = {"eng"};
    ASSERT_TRUE(SaveSettings(PspProfile(), file, s));
    EXPECT_EQ(ReadFile(file),
              "[pspvideosettings]\nFormat=0\nBitrate=1000\nFramerate=0\nMultipass=0\n"
              "DisplayAspectRatio=1\nSourceAspectRatio=1\nQuality=5\nwidth=368\nHeight=208\n"
              "Flip=0\nDeinterlace=2\nCrop=1\nSubtitles=Forced\nSubtitleLanguage=eng\nMine=42\n[Elsewhere]\nKeep=me\n"
              "[PSPAudioSettings]\nBitrate=4\nChannels=2\nSamplerate=0\nVolume=1\nAudioLanguage=jpn,ger\n"
              "[OtherSettings]\nShutdown=1\nPSPDriver=5\nPSPDrivePath=/media/u/PSP\n"
              "[PSPOutputFolder]\nOutputFolder=" + s.outputFolder + "\n");

    ConversionSettings back = LoadSettings(PspProfile(), file, dir / "docs");
    EXPECT_EQ(back.shutdown, 0);  // shutdown applies only to the run that ticked it
    back.shutdown = 1;
    // With shutdown put back, everything else read back equals what was saved.
    EXPECT_EQ(back, s);
}

// The iPod defaults write Format=1 and a 320x240 size. IPodPath is written even when empty, and
// the iPod's OutputFolder sits in [OtherSettings] just before it.
TEST(SettingsFile, IpodKeyOrderAndDeviceKeysAlwaysWritten) {
    TempDir dir;
    ConversionSettings s = DefaultSettings(IpodProfile());
    s.outputFolder = "/o/";
    ASSERT_TRUE(SaveSettings(IpodProfile(), dir / "a.ini", s));
    EXPECT_EQ(ReadFile(dir / "a.ini"),
              "[VideoSettings]\nFormat=1\nBitrate=5\nFramerate=0\nMultipass=0\n"
              "DisplayAspectRatio=0\nSourceAspectRatio=0\nQuality=5\nWidth=320\nHeight=240\nFlip=0\n"
              "Deinterlace=0\nCrop=0\nSubtitles=None\nSubtitleLanguage=\n"
              "[AudioSettings]\nBitrate=4\nChannels=2\nSamplerate=0\nVolume=0\nAudioLanguage=\n"
              "[OtherSettings]\nShutdown=0\nOutputFolder=/o/\nIPodPath=\n");
    // The iPod used last is kept by its mount folder.
    s.ipodPath = "/media/u/JOHN'S IPOD";
    s.outputFolder = (dir / "o").string() + "/";
    ASSERT_TRUE(SaveSettings(IpodProfile(), dir / "a.ini", s));
    EXPECT_NE(ReadFile(dir / "a.ini").find("OutputFolder=" + s.outputFolder + "\nIPodPath=/media/u/JOHN'S IPOD\n"),
              std::string::npos);
    // Loading gives the mount folder back exactly, with its spaces and apostrophe.
    EXPECT_EQ(LoadSettings(IpodProfile(), dir / "a.ini", dir.path()).ipodPath, s.ipodPath);
    ConversionSettings p = DefaultSettings(PspProfile());
    ASSERT_TRUE(SaveSettings(PspProfile(), dir / "b.ini", p));
    // The PSP file always carries PSPDriver, written as -1 when no drive is chosen.
    EXPECT_NE(ReadFile(dir / "b.ini").find("PSPDriver=-1\n"), std::string::npos);
}

// Each out-of-range or unreadable value falls back to its default: Format 9 to 1, Bitrate x to 5,
// Deinterlace 3 and Crop -1 to 0, Channels 6 to 2 and Volume 2 to 0. Quality 3 is kept, and
// Shutdown is never kept across loads. The stored folder gets a trailing slash and is created with
// its missing parents.
TEST(SettingsFile, HandEditedValuesAreClampedAndFolderGetsSlash) {
    TempDir dir;
    fs::path file = dir / "settings.ini";
    fs::path out = dir / "deep/er/out";
    WriteFile(file, "[VideoSettings]\nFormat=9\nBitrate=x\nQuality=3\nDeinterlace=3\nCrop=-1\n"
                    "[AudioSettings]\nChannels=6\nVolume=2\n"
                    "[OtherSettings]\nShutdown=1\nOutputFolder=" + out.string() + "\n");
    ConversionSettings s = LoadSettings(IpodProfile(), file, dir / "docs");
    EXPECT_EQ(s.format, 1);
    EXPECT_EQ(s.deinterlace, 0);
    EXPECT_EQ(s.crop, 0);
    EXPECT_EQ(s.bitrate, 5);
    EXPECT_EQ(s.quality, 3);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(s.shutdown, 0);
    EXPECT_EQ(s.outputFolder, out.string() + "/");
    EXPECT_TRUE(fs::is_directory(out));
}

// A stored size is taken as a typed one: raised to the build's step, and
// the default when it is outside the sizes the players are given.
TEST(SettingsFile, StoredSizesAreCheckedLikeTypedOnes) {
    // 7x3 is below 16x16 and 99999 is far beyond the limits, so both give the profile's default
    // size. 721 is raised to 724, which is past 720, so it too gives the default. 321x241 is
    // raised to 324x244 for the iPod and to 328x248 for the PSP. The limits 16x16 and 720x480
    // themselves are kept.
    TempDir dir;
    const struct {
        const DeviceProfile* profile;
        const char* width;
        const char* height;
        Size size;
    } cases[] = {
        {&IpodProfile(), "7", "3", {320, 240}},        {&PspProfile(), "7", "3", {368, 208}},
        {&IpodProfile(), "99999", "99999", {320, 240}}, {&IpodProfile(), "721", "240", {320, 240}},
        {&IpodProfile(), "321", "241", {324, 244}},     {&PspProfile(), "321", "241", {328, 248}},
        {&IpodProfile(), "16", "16", {16, 16}},         {&PspProfile(), "720", "480", {720, 480}},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "settings.ini";
        // The file is rewritten for each case under the profile's own video section name.
        WriteFile(file, std::string("[") + c.profile->videoSection + "]\nWidth=" + c.width + "\nHeight=" + c.height +
                            "\n");
        const ConversionSettings s = ReadSettings(*c.profile, file, dir / "docs");
        EXPECT_EQ((Size{s.width, s.height}), c.size) << c.profile->programName << " " << c.width << "x" << c.height;
    }
}

// A settings file named by the user must be one: anything else is refused
// at once with the reason, without waiting for a writer to a pipe or
// reading a device without end. The program's own file in any of these
// states gives the defaults, as a missing one does.
TEST(SettingsFile, ANamedFileThatIsNoSettingsFileIsRefusedWithTheReason) {
    // A fifo, a folder, a file one byte over kLargestSettingsFile, a symlink to itself and the
    // character device /dev/zero each give the errno and reason listed. ReadSettings turns every
    // one of them into the defaults it reads for a missing file.
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.ini");
    WriteFile(dir / "huge.ini", std::string(kLargestSettingsFile + 1, '\n'));
    // The link points at its own path, so resolving it fails with ELOOP.
    fs::create_symlink(dir / "loop.ini", dir / "loop.ini");
    const struct {
        fs::path file;
        int error;
        const char* reason;
    } cases[] = {
        {dir / "missing.ini", ENOENT, "No such file or directory"},
        {dir / "folder.ini", EISDIR, "a folder, not a settings file"},
        {dir / "pipe.ini", EINVAL, "not a regular file"},
        {"/dev/zero", EINVAL, "not a regular file"},
        {dir / "huge.ini", EFBIG, "larger than a settings file can be (1 MiB)"},
        {dir / "loop.ini", ELOOP, "Too many levels of symbolic links"},
    };
    const ConversionSettings defaults = ReadSettings(IpodProfile(), dir / "missing.ini", dir / "docs");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const media::ResultOr<ConversionSettings> read = ReadNamedSettings(IpodProfile(), c.file, dir / "docs");
        EXPECT_FALSE(read.ok());
        EXPECT_EQ(read.result.error, c.error);
        EXPECT_EQ(read.result.reason, c.reason);
        EXPECT_EQ(ReadSettings(IpodProfile(), c.file, dir / "docs"), defaults);
    }
    // 26 bytes of text after kLargestSettingsFile - 27 newlines make a file one byte under the
    // limit, and that file is still read.
    WriteFile(dir / "good.ini", std::string(kLargestSettingsFile - 27, '\n') + "[VideoSettings]\nWidth=640\n");
    const media::ResultOr<ConversionSettings> good = ReadNamedSettings(IpodProfile(), dir / "good.ini", dir / "docs");
    ASSERT_TRUE(good.ok()) << good.result.reason;
    EXPECT_EQ(good.value.width, 640);
}

// What a hand can write in the track keys: codes that are not ISO 639-2
// codes and unknown modes are dropped, case does not matter.
TEST(SettingsFile, TrackKeysKeepOnlyWhatTheyCanUse) {
    // Codes are trimmed and lower-cased. xx, english, e1g and the empty item are dropped, and so
    // are FRA and qaa, while jpn and deu stay. An unknown mode such as always, or an empty one,
    // leaves None. Both profiles read the same keys, each from its own section names.
    struct Case {
        std::string audio, subtitles, subtitleLanguage;
        std::vector<std::string> audioKept;
        media::SubtitleMode mode;
        std::vector<std::string> subtitleKept;
    } cases[] = {
        {"jpn,eng", "Burn", "eng", {"jpn", "eng"}, media::SubtitleMode::Burn, {"eng"}},
        {" JPN , xx,english,e1g,,deu", "forced", "fre,FRA,ger", {"jpn", "deu"}, media::SubtitleMode::Forced,
         {"fre", "ger"}},
        {"en,ja", "always", "qaa", {}, media::SubtitleMode::None, {}},
        {"", "", "", {}, media::SubtitleMode::None, {}},
    };
    for (const DeviceProfile* profile : {&IpodProfile(), &PspProfile()}) {
        for (const Case& c : cases) {
            TempDir dir;
            fs::path file = dir / "settings.ini";
            WriteFile(file, std::string("[") + profile->videoSection + "]\nSubtitles=" + c.subtitles +
                                "\nSubtitleLanguage=" + c.subtitleLanguage + "\n[" + profile->audioSection +
                                "]\nAudioLanguage=" + c.audio + "\n");
            ConversionSettings s = ReadSettings(*profile, file, dir / "docs");
            EXPECT_EQ(s.audioLanguage, c.audioKept) << c.audio;
            EXPECT_EQ(s.subtitles, c.mode) << c.subtitles;
            EXPECT_EQ(s.subtitleLanguage, c.subtitleKept) << c.subtitleLanguage;
        }
    }
}

// Any number other than 0 reads as 1, including negative numbers and numbers above 1. Text that is
// not a number reads as 0.
TEST(SettingsFile, AnyStoredFlipOtherThanZeroMeansFlip) {
    TempDir dir;
    const struct {
        const char* stored;
        int32_t flip;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"-1", 1}, {"255", 1}, {"none", 0}};
    for (const auto& c : cases) {
        WriteFile(dir / "settings.ini", std::string("[VideoSettings]\nFlip=") + c.stored + "\n");
        EXPECT_EQ(LoadSettings(IpodProfile(), dir / "settings.ini", dir / "docs").flip, c.flip)
            << c.stored;
    }
}

// A plain file stands where the settings folder would be, so the save fails and that file keeps
// its content.
TEST(SettingsFile, UnwritableFolderIsIgnored) {
    TempDir dir;
    // A plain file where the folder should be: no write can succeed, even as root.
    WriteFile(dir / "blocked", "x");
    ConversionSettings s = DefaultSettings(IpodProfile());
    EXPECT_FALSE(SaveSettings(IpodProfile(), dir / "blocked/settings.ini", s));
    EXPECT_EQ(ReadFile(dir / "blocked"), "x");
}

// After the failed save, the folder is still there and is the only entry in the temporary folder,
// so nothing was left beside it.
TEST(SettingsFile, UnwritableTargetFailsWithoutLosingTheOldFile) {
    TempDir dir;
    // A folder standing where the file should be cannot be replaced.
    fs::create_directory(dir / "settings.ini");
    EXPECT_FALSE(SaveSettings(IpodProfile(), dir / "settings.ini", DefaultSettings(IpodProfile())));
    EXPECT_TRUE(fs::is_directory(dir / "settings.ini"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// When the program's folder is writable, settings.ini goes beside the program. /proc/1 cannot be
// written, so the PSP build, gannetcast, uses XDG_CONFIG_HOME instead. DocumentsFolder reads
// XDG_DOCUMENTS_DIR from user-dirs.dirs in that config folder and replaces $HOME in it. Without
// that key it falls back to HOME/Documents.
TEST(SettingsLocation, BesideAWritableProgramElseUserConfig) {
    TempDir dir;
    EXPECT_EQ(SettingsFilePath(IpodProfile(), dir.path()), dir / "settings.ini");
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    EXPECT_EQ(SettingsFilePath(PspProfile(), "/proc/1"), dir / "cfg/gannetcast/settings.ini");
    fs::create_directories(dir / "cfg");
    WriteFile(dir / "cfg/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs Here\"\n");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    EXPECT_EQ(DocumentsFolder(), dir / "home/Docs Here");
    WriteFile(dir / "cfg/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(DocumentsFolder(), dir / "home/Documents");
    ::unsetenv("XDG_CONFIG_HOME");
}

// Each case lays out folders under a writable temporary prefix and runs the
// program from `exe`: only an installed layout keeps settings in the user's
// folder even though the program's own folder is writable.
TEST(SettingsLocation, InstalledCopyUsesUserFolderPortableCopyItsOwn) {
    // An installed layout needs the program in bin with a share folder for this build, pelicast,
    // beside it. Settings then go under XDG_CONFIG_HOME even if a settings.ini already sits in
    // bin. share/gannetcast belongs to the other build and does not count, and neither does a
    // share folder next to a folder not named bin. Help is share/pelicast/help when installed, and
    // otherwise help beside the program.
    struct Case {
        const char* name;
        std::vector<const char*> folders;  // made under the prefix
        const char* file;                  // settings.ini made there, or null
        const char* exe;
        bool userFolder;
        const char* help;  // relative to the prefix
    };
    const Case cases[] = {
        {"portable folder", {"copy"}, nullptr, "copy", false, "copy/help"},
        {"installed", {"bin", "share/pelicast/help"}, nullptr, "bin", true, "share/pelicast/help"},
        {"installed with a stray settings.ini", {"bin", "share/pelicast"}, "bin/settings.ini", "bin",
         true, "share/pelicast/help"},
        {"build folder named bin", {"bin"}, nullptr, "bin", false, "bin/help"},
        {"other program's data only", {"bin", "share/gannetcast"}, nullptr, "bin", false, "bin/help"},
        {"share without bin", {"tools", "share/pelicast"}, nullptr, "tools", false, "tools/help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path prefix = dir / "prefix";
        for (const char* f : c.folders) fs::create_directories(prefix / f);
        if (c.file) WriteFile(prefix / c.file, "[VideoSettings]\n");
        ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
        const fs::path exeDir = prefix / c.exe;
        EXPECT_EQ(SettingsFilePath(IpodProfile(), exeDir),
                  c.userFolder ? dir / "cfg/pelicast/settings.ini" : exeDir / "settings.ini");
        EXPECT_EQ(HelpFolder(IpodProfile(), exeDir), prefix / c.help);
        ::unsetenv("XDG_CONFIG_HOME");
    }
}
