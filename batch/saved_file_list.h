// The file list kept on disk beside the settings, so that it survives a
// restart or a crash: each row's input, output and status.
//
// The file is text: a first line naming the form ("file list 1", or "file
// list 2" once a row has options), one line per row with five tab-separated
// fields (status, format, input path, output name, output path) and, in the
// second form, the row's options after them, every field escaped by
// EscapedName ("\r" is read too, as earlier lists have it), and a last line
// "end N" with the row count. Options this version does not know are kept
// as they were read. Anything else, a count that does not match, or a field
// that is not what it should be makes the file damaged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/file_list_entry.h"

namespace engine {

// The list file of `program` beside `settingsFile`: "<program>-filelist.txt",
// so that the two programs of a portable folder keep their lists apart.
std::filesystem::path FileListPathBeside(const std::filesystem::path& settingsFile, std::string_view program);

// The list file the two programs once shared in a folder.
inline constexpr std::string_view kSharedFileListName = "filelist.txt";

// Whose rows a list holds, as far as they tell: a row with an output path
// recorded was converted by the PSP build (the iPod build records none), a
// row with a status but no output path by the iPod build. Rows never tried
// tell nothing, and rows that say both make the list nobody's.
enum class ListOwner { Unknown, Ipod, Psp };
ListOwner OwnerOf(const std::vector<FileListEntry>& rows);

// The shared list beside `listFile` that the program of `kind` takes over as
// its own: only while `listFile` does not exist, when the shared list reads
// well and its rows are the program's, or when the folder is the program's
// alone (`ownFolder`: whatever list is in it is the program's). Nothing
// otherwise: the shared list is left as it is.
std::optional<std::filesystem::path> SharedListToTakeOver(const std::filesystem::path& listFile,
                                                          settings::DeviceKind kind, bool ownFolder);

// Renames `shared` to `listFile`, never replacing a file there. False when
// it could not (the shared list then stays where it is).
bool TakeOverSharedList(const std::filesystem::path& shared, const std::filesystem::path& listFile);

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
