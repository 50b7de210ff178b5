/*
 * Tells an installed copy from a portable one by the executable's folder being named "bin" and by
 * the shared data folder existing. HelpFolder falls back to the folder beside the executable.
 */
#include "settings/program_folders.h"

#include <system_error>

namespace fs = std::filesystem;

namespace settings {

std::optional<fs::path> InstalledDataFolder(const DeviceProfile& profile, const fs::path& exeDir) {
    // A path ending in a separator, such as "/usr/bin/", has no filename, so its parent "/usr/bin"
    // is used.
    const fs::path dir = exeDir.has_filename() ? exeDir : exeDir.parent_path();
    if (dir.filename() != "bin") return std::nullopt;
    fs::path data = dir.parent_path() / "share" / profile.programName;
    std::error_code ec;
    if (!fs::is_directory(data, ec)) return std::nullopt;
    return data;
}

fs::path HelpFolder(const DeviceProfile& profile, const fs::path& exeDir) {
    if (auto data = InstalledDataFolder(profile, exeDir)) return *data / "help";
    return exeDir / "help";
}

}  // namespace settings
