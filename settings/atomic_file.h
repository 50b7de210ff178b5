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

}  // namespace settings
