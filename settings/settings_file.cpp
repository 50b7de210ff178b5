/*
 * Finds where settings.ini lives, reads it into a ConversionSettings and writes one back. Reading
 * goes through SettingsOf, which starts from the profile's defaults, reads each key of the two
 * field tables through its pointer to member, then the language and subtitle text keys, the
 * device's own keys and the output folder, and finally clamps the values and fills in the folder.
 * SaveSettings walks the same tables over the file as loaded, so keys it does not know survive,
 * then has OrderKeys sort each section into table order. LoadSettings differs from ReadSettings
 * only by creating the output folder, and ReadNamedSettings reads through ReadSettingsText so that
 * its refusal can be passed on.
 */
#include "settings/settings_file.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "settings/ini_file.h"
#include "settings/program_folders.h"
#include "settings/track_settings.h"

namespace fs = std::filesystem;

namespace settings {

namespace {

const char* const kOtherSection = "OtherSettings";

// An unset or empty HOME gives the root folder, so every path built on it stays absolute.
fs::path HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path("/");
}

// A relative XDG_CONFIG_HOME is passed over like an unset one, and ~/.config is used instead.
fs::path ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
    return HomeFolder() / ".config";
}

// Asks the system through access(), so the answer reflects the permissions of the running process
// at this moment.
bool FolderWritable(const fs::path& dir) { return ::access(dir.c_str(), W_OK) == 0; }

// Fields in the order they are read and written.
struct Field {
    // A pointer to member lets one table drive reading, writing and key order for every int field.
    int32_t ConversionSettings::*member;
    const char* key;
};

// The order here is the order the keys take in the file after OrderKeys. A field added here is
// read, written and ordered with no other change.
const Field kVideoFields[] = {
    {&ConversionSettings::format, "Format"},
    {&ConversionSettings::bitrate, "Bitrate"},
    {&ConversionSettings::framerate, "Framerate"},
    {&ConversionSettings::multipass, "Multipass"},
    {&ConversionSettings::displayAspectRatio, "DisplayAspectRatio"},
    {&ConversionSettings::sourceAspectRatio, "SourceAspectRatio"},
    {&ConversionSettings::quality, "Quality"},
    {&ConversionSettings::width, "Width"},
    {&ConversionSettings::height, "Height"},
    {&ConversionSettings::flip, "Flip"},
    {&ConversionSettings::deinterlace, "Deinterlace"},
    {&ConversionSettings::crop, "Crop"},
};
// The audio "Bitrate" shares its key name with the video one and is kept apart only by its
// section.
const Field kAudioFields[] = {
    {&ConversionSettings::audioBitrate, "Bitrate"},
    {&ConversionSettings::channels, "Channels"},
    {&ConversionSettings::samplerate, "Samplerate"},
    {&ConversionSettings::volume, "Volume"},
};

// Text keys after the number keys of their sections.
const char* const kSubtitlesKey = "Subtitles";
const char* const kSubtitleLanguageKey = "SubtitleLanguage";
const char* const kAudioLanguageKey = "AudioLanguage";

template <size_t N>
std::vector<std::string_view> KeysOf(const Field (&fields)[N], std::vector<std::string_view> more = {}) {
    std::vector<std::string_view> keys;
    for (const Field& f : fields) keys.push_back(f.key);
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// Every setting from the file's entries (defaults for what is missing,
// values outside their lists replaced), starting with shutdown off.
ConversionSettings SettingsOf(const DeviceProfile& profile, const IniFile& ini, const fs::path& documents) {
    // Each default doubles as the GetInt fallback, so a missing key keeps its default.
    ConversionSettings s = DefaultSettings(profile);
    for (const Field& f : kVideoFields)
        s.*f.member = ini.GetInt(profile.videoSection, f.key, s.*f.member);
    for (const Field& f : kAudioFields)
        s.*f.member = ini.GetInt(profile.audioSection, f.key, s.*f.member);
    // Codes that are not ISO 639-2 codes, and modes that are none of the
    // three, are dropped.
    s.audioLanguage = LanguageList(ini.GetString(profile.audioSection, kAudioLanguageKey).value_or(""));
    // An unknown mode text falls back to None.
    s.subtitles = SubtitleModeOf(ini.GetString(profile.videoSection, kSubtitlesKey).value_or(""))
                      .value_or(media::SubtitleMode::None);
    s.subtitleLanguage = LanguageList(ini.GetString(profile.videoSection, kSubtitleLanguageKey).value_or(""));
    s.shutdown = ini.GetInt(kOtherSection, "Shutdown", s.shutdown);
    s.jobs = ini.GetInt(kOtherSection, "Jobs", s.jobs);
    if (profile.kind == DeviceKind::Psp) {
        // A missing key gives -1, the value that means no drive has been chosen yet.
        s.pspDrive = ini.GetInt(kOtherSection, "PSPDriver", -1);
        s.pspDrivePath = ini.GetString(kOtherSection, "PSPDrivePath").value_or("");
    } else {
        s.ipodPath = ini.GetString(kOtherSection, "IPodPath").value_or("");
    }
    s.outputFolder = ini.GetString(profile.folderSection, "OutputFolder").value_or("");
    // Runs after every key is read, so a position from the file that lies outside its list is
    // replaced before the settings are used.
    ClampToProfile(s, profile);

    // A missing or empty entry gives, for example, "/home/u/Documents/My PSP Video/".
    if (s.outputFolder.empty())
        s.outputFolder = DefaultOutputFolder(profile, documents);
    s.outputFolder = WithTrailingSlash(s.outputFolder);
    // Shutdown is read and then forced off, so a saved shutdown never carries over into a new run.
    s.shutdown = 0;
    return s;
}

}  // namespace

fs::path ExecutableDir() {
    std::error_code ec;
    // When /proc/self/exe cannot be read, the current folder takes its place, or an empty path
    // when that fails too.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

fs::path UserSettingsFolder(const DeviceProfile& profile) { return ConfigHome() / profile.programName; }

fs::path SettingsFilePath(const DeviceProfile& profile, const fs::path& exeDir) {
    const fs::path user = UserSettingsFolder(profile) / "settings.ini";
    // An installed program never writes into its own folder, even where it
    // could (a prefix the user owns, or root).
    if (InstalledDataFolder(profile, exeDir)) return user;
    fs::path beside = exeDir / "settings.ini";
    std::error_code ec;
    // A settings.ini already beside the executable keeps the copy portable even when the folder is
    // not writable.
    if (fs::exists(beside, ec) || FolderWritable(exeDir)) return beside;
    return user;
}

fs::path DocumentsFolder() {
    // A missing file ends the loop at once and falls through to ~/Documents.
    std::ifstream in(ConfigHome() / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = line;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (l.substr(0, key.size()) != key) continue;
        l.remove_prefix(key.size());
        // A quoted value is cut at its closing quote, and an unquoted one is kept whole. For
        // example, "$HOME/Docs" becomes $HOME/Docs, which the next step turns into /home/u/Docs.
        if (l.size() >= 2 && l.front() == '"') {
            l.remove_prefix(1);
            l = l.substr(0, l.find('"'));
        }
        std::string value(l);
        // Only a leading $HOME is expanded; substr(5) drops its five characters.
        if (value.rfind("$HOME", 0) == 0)
            value = HomeFolder().string() + value.substr(5);
        // Empty, relative, or home-folder values are passed over and later lines are still tried.
        if (!value.empty() && fs::path(value).is_absolute() && fs::path(value) != HomeFolder())
            return value;
    }
    return HomeFolder() / "Documents";
}

std::string WithTrailingSlash(std::string folder) {
    // An empty folder becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string DefaultOutputFolder(const DeviceProfile& profile, const fs::path& documents) {
    // "/home/u/Documents" gives "/home/u/Documents/My iPod Video/".
    return WithTrailingSlash(documents.string()) + profile.defaultFolderName + "/";
}

bool PrepareOutputFolder(const DeviceProfile& profile, const std::string& folder) {
    (void)profile;  // a device's own folders are made as files go into them
    std::error_code ec;
    fs::path dir(folder);
    // The error is ignored; success is judged by whether a directory exists afterwards, so an
    // existing folder passes.
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

ConversionSettings LoadSettings(const DeviceProfile& profile, const fs::path& file,
                                const fs::path& documents) {
    ConversionSettings s = ReadSettings(profile, file, documents);
    // The result is ignored, and the settings are returned either way.
    PrepareOutputFolder(profile, s.outputFolder);
    return s;
}

ConversionSettings ReadSettings(const DeviceProfile& profile, const fs::path& file,
                                const fs::path& documents) {
    return SettingsOf(profile, IniFile::Load(file), documents);
}

media::ResultOr<ConversionSettings> ReadNamedSettings(const DeviceProfile& profile, const fs::path& file,
                                                      const fs::path& documents) {
    const media::ResultOr<std::string> text = ReadSettingsText(file);
    // The refusal is passed on with a value-initialized settings object.
    if (!text.ok()) return {text.result, {}};
    return {media::Result::Ok(), SettingsOf(profile, IniFile::Parse(text.value), documents)};
}


bool SaveSettings(const DeviceProfile& profile, const fs::path& file, const ConversionSettings& s) {
    // Starts from the file as it stands so that sections and keys not written here are kept.
    IniFile ini = IniFile::Load(file);
    for (const Field& f : kVideoFields)
        ini.Set(profile.videoSection, f.key, std::to_string(s.*f.member));
    ini.Set(profile.videoSection, kSubtitlesKey, SubtitleModeText(s.subtitles));
    ini.Set(profile.videoSection, kSubtitleLanguageKey, LanguageListText(s.subtitleLanguage));
    for (const Field& f : kAudioFields)
        ini.Set(profile.audioSection, f.key, std::to_string(s.*f.member));
    ini.Set(profile.audioSection, kAudioLanguageKey, LanguageListText(s.audioLanguage));
    ini.Set(kOtherSection, "Shutdown", std::to_string(s.shutdown));
    // Files at once: written once it is chosen (automatic needs no entry).
    if (s.jobs != 0 || ini.GetString(kOtherSection, "Jobs")) ini.Set(kOtherSection, "Jobs", std::to_string(s.jobs));
    ini.Set(profile.folderSection, "OutputFolder", s.outputFolder);

    std::vector<std::string_view> otherKeys = {"Shutdown", "Jobs"};
    if (profile.kind == DeviceKind::Psp) {
        ini.Set(kOtherSection, "PSPDriver", std::to_string(s.pspDrive));
        ini.Set(kOtherSection, "PSPDrivePath", s.pspDrivePath);
        otherKeys.push_back("PSPDriver");
        otherKeys.push_back("PSPDrivePath");
    } else {
        ini.Set(kOtherSection, "IPodPath", s.ipodPath);
        otherKeys.push_back("OutputFolder");
        otherKeys.push_back("IPodPath");
    }
    ini.OrderKeys(profile.videoSection, KeysOf(kVideoFields, {kSubtitlesKey, kSubtitleLanguageKey}));
    ini.OrderKeys(profile.audioSection, KeysOf(kAudioFields, {kAudioLanguageKey}));
    ini.OrderKeys(kOtherSection, otherKeys);

    std::error_code ec;
    // Creates the settings folder on a first save, such as ~/.config/<program>/. Its error is
    // ignored, and only Save's result is returned.
    fs::create_directories(file.parent_path(), ec);
    return ini.Save(file);
}

}  // namespace settings
