// Replacing a file whole: the new bytes go to a temporary file in the same
// folder, reach the disk, and take the file's name by a rename. After a crash
// of the program or of the machine the file is the old one or the new one,
// never a mix or a truncated copy.
#pragma once

#include <filesystem>
#include <string_view>

namespace settings {

// False when the file could not be written; the old file is then untouched
// and no temporary file is left.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Writes a folder's entries through to the disk, so that a file just made,
// renamed or removed in it stays so after a crash of the machine (an empty
// path: the working folder). False when the folder refused (some file
// systems cannot sync a folder).
bool SyncFolder(const std::filesystem::path& folder);

}  // namespace settings
