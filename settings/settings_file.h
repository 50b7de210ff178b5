// settings.ini: where it lives, how it is read and written, and the output
// folder it decides.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "media/result.h"
#include "settings/settings.h"

namespace settings {

// Folder of the running executable.
std::filesystem::path ExecutableDir();

// $XDG_CONFIG_HOME/<program>/settings.ini (default ~/.config/<program>/)
// for an installed program (see InstalledDataFolder); for a portable copy,
// settings.ini beside the executable when that folder is writable or the
// file already exists there, otherwise the same file in the user's folder.
std::filesystem::path SettingsFilePath(const DeviceProfile& profile,
                                       const std::filesystem::path& exeDir);

// $XDG_CONFIG_HOME/<program> (default ~/.config/<program>): the folder of
// the user's settings, the program's alone.
std::filesystem::path UserSettingsFolder(const DeviceProfile& profile);

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in the
// configuration folder, else ~/Documents.
std::filesystem::path DocumentsFolder();

// The default output folder: the documents folder, then "My iPod Video/" or
// "My PSP Video/".
std::string DefaultOutputFolder(const DeviceProfile& profile,
                                const std::filesystem::path& documents);

// Adds a trailing '/' when missing.
std::string WithTrailingSlash(std::string folder);

// Creates the output folder with every missing parent (a device's own
// subfolders, such as the PSP's, are made only as a file goes into one).
// False when the folder could not be made.
bool PrepareOutputFolder(const DeviceProfile& profile, const std::string& folder);

// Reads every setting (defaults for what is missing, positions outside their
// lists clamped), prepares the output folder, and starts with shutdown off.
ConversionSettings LoadSettings(const DeviceProfile& profile, const std::filesystem::path& file,
                                const std::filesystem::path& documents);
// The same without preparing the output folder: nothing is created.
ConversionSettings ReadSettings(const DeviceProfile& profile, const std::filesystem::path& file,
                                const std::filesystem::path& documents);
// The same for a file the user named, which must be a settings file: fails
// as ReadSettingsText does when it refuses it.
media::ResultOr<ConversionSettings> ReadNamedSettings(const DeviceProfile& profile, const std::filesystem::path& file,
                                                      const std::filesystem::path& documents);

// Writes every key in order, keeping what the file holds beyond them.
// False when the file could not be written (callers go on regardless).
bool SaveSettings(const DeviceProfile& profile, const std::filesystem::path& file,
                  const ConversionSettings& s);

}  // namespace settings
