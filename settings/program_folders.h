// Where a program finds its own files: an installed copy keeps them under
// <prefix>/share/<program>/ beside <prefix>/bin/; a portable copy (or the
// build folder) keeps them beside the executable.
#pragma once

#include <filesystem>
#include <optional>

#include "settings/settings.h"

namespace settings {

// <prefix>/share/<program> when the executable runs from <prefix>/bin and
// that folder exists; nothing for a portable copy.
std::optional<std::filesystem::path> InstalledDataFolder(const DeviceProfile& profile,
                                                         const std::filesystem::path& exeDir);

// The help pages: <prefix>/share/<program>/help of an installed copy,
// otherwise the help folder beside the executable.
std::filesystem::path HelpFolder(const DeviceProfile& profile, const std::filesystem::path& exeDir);

}  // namespace settings
