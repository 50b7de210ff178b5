// A small reader and writer of the "ini" profile form:
//   [Section]
//   Key=Value
// Sections and keys are matched without regard to ASCII case. Lines that are
// not understood (comments, blank lines, unknown entries) are kept as they
// are, so a save never drops what another program or the user wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/result.h"

namespace settings {

class IniFile {
public:
    // Parses text. Never fails: anything unreadable is kept as a raw line.
    static IniFile Parse(std::string_view text);

    // Reads a file; a file that ReadSettingsText refuses gives an empty
    // IniFile.
    static IniFile Load(const std::filesystem::path& file);

    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;

    // Reads an integer as the profile reader does: leading blanks, an
    // optional sign, then the leading decimal digits; no digits gives
    // `fallback`. Values beyond 32 bits are clamped.
    int32_t GetInt(std::string_view section, std::string_view key, int32_t fallback) const;

    // Sets a value, adding the section and key when missing.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // Moves the given keys, in this order, to the front of their section
    // (keys of the section not named keep their order after them).
    void OrderKeys(std::string_view section, const std::vector<std::string_view>& keys);

    std::string Serialize() const;

    // Writes the whole file through a temporary file in the same folder and a
    // rename, so a failed write never leaves a truncated file. False on failure.
    bool Save(const std::filesystem::path& file) const;

private:
    struct Line {
        std::string key;    // empty for a raw line
        std::string value;
        std::string raw;    // the text of a raw line
    };
    struct Section {
        std::string name;   // empty for lines before the first section
        std::vector<Line> lines;
    };

    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;

    std::vector<Section> sections_;
};

// More than any settings file holds.
inline constexpr uint64_t kLargestSettingsFile = uint64_t{1} << 20;

// The text of a settings file, read without ever waiting for a writer: the
// file is opened without blocking and looked at before anything is read.
// Fails, with the reason, when it is missing or unreadable (the system's
// error number), a folder (EISDIR), not a regular file (a named pipe, a
// device: EINVAL) or larger than kLargestSettingsFile (EFBIG).
media::ResultOr<std::string> ReadSettingsText(const std::filesystem::path& file);

// Parses "%d"-like integer text as described for GetInt.
std::optional<int32_t> ParseProfileInt(std::string_view text);

}  // namespace settings
