/*
 * Fits output names into a folder's name length limit. LongestNameIn asks the file system for that
 * limit. FittedName trims the stem so that stem, suffix and the longer of the extension and a
 * four-byte thumbnail extension all fit, cutting only where a UTF-8 character starts.
 */
#include "batch/output_name.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace engine {

namespace {

// The thumbnail's extension, which may stand in for the output's.
constexpr size_t kThumbnailExtension = 4;  // ".THM"

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool Continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The first character of `text`, in bytes (1 for a stray byte).
size_t FirstCharacter(std::string_view text) {
    size_t end = text.empty() ? 0 : 1;
    while (end < text.size() && Continues(text[end])) ++end;
    return end;
}

}  // namespace

size_t LongestNameIn(const std::string& folder) {
    std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    // pathconf fails on a path that does not exist, so the loop climbs parent by parent, for at
    // most 64 levels.
    for (int up = 0; up < 64; ++up) {
        const long longest = ::pathconf(at.c_str(), _PC_NAME_MAX);
        if (longest > 0) return std::min(static_cast<size_t>(longest), kLongestName);
        if (!at.has_parent_path() || at.parent_path() == at) break;
        at = at.parent_path();
    }
    return kLongestName;
}

std::string FittedName(std::string_view stem, std::string_view suffix, std::string_view extension, size_t longest) {
    const size_t fixed = suffix.size() + std::max(extension.size(), kThumbnailExtension);
    // With longest 255, suffix " (2)" and ".mp4", fixed is 4 + 4 = 8 and room is 247. When fixed
    // exceeds longest, room falls back to the stem's first character.
    const size_t room = std::max(longest > fixed ? longest - fixed : 0, FirstCharacter(stem));
    if (stem.size() > room) {
        size_t cut = room;
        while (cut > 0 && Continues(stem[cut])) --cut;
        stem = stem.substr(0, std::max(cut, FirstCharacter(stem)));
    }
    std::string name(stem);
    name += suffix;
    name += extension;
    return name;
}

}  // namespace engine
