// The file list kept on disk beside the settings, so that it survives a
// restart or a crash: each row's input, output and status.
//
// The file is text: a first line naming the form, one line per row with
// five tab-separated fields (status, format, input path, output name, output
// path, escaped by EscapedName; "\r" is read too, as earlier lists have
// it), and a last line "end N" with the row count. Anything else, a
// count that does not match, or a field that is not what it should be makes
// the file damaged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_list_entry.h"

namespace engine {

// The list file beside `settingsFile`.
std::filesystem::path FileListPathBeside(const std::filesystem::path& settingsFile);

// The text of the list. The row at `running` (a conversion under way) is
// written as waiting: after a restart it is converted again.
std::string SerializeFileList(const std::vector<FileListEntry>& rows, std::optional<size_t> running);

// The rows of a list text; nothing when the text is damaged.
std::optional<std::vector<FileListEntry>> ParseFileList(std::string_view text);

struct LoadedFileList {
    enum class State { Missing, Damaged, Read };
    State state = State::Missing;
    std::vector<FileListEntry> rows;  // empty unless Read
};

LoadedFileList LoadFileList(const std::filesystem::path& file);

// Writes the whole list through a temporary file and a rename. False when
// it could not be written (the old file then stays as it was).
bool SaveFileList(const std::filesystem::path& file, const std::vector<FileListEntry>& rows,
                  std::optional<size_t> running);

}  // namespace engine
