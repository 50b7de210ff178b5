// Rows of the file list: what the window shows of each file and what a row
// records of its conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/converted_file.h"
#include "convert/outcome.h"
#include "settings/settings.h"

namespace engine {

// Where a row stands.
enum class RowStatus {
    Waiting,     // never tried, or waiting for its turn in a new batch
    Converting,  // its file is being converted
    Completed,
    Canceled,    // stopped by the user, or kept from starting by a stop
    Failed,
};

// Status texts of a row (string table 227, 228, 226).
inline constexpr std::string_view kStatusCompleted = "Completed";
inline constexpr std::string_view kStatusCanceled = "Canceled";
inline constexpr std::string_view kStatusFailed = "Failed";

// The row's status as its "Status" column records it: empty until the row
// has been tried (a converting row has not yet), else one of the texts.
std::string_view StatusText(RowStatus status);
// The status a recorded text stands for (letter case aside); nothing for a
// text that is none of them.
std::optional<RowStatus> RowStatusOf(std::string_view text);
// The status a file's end gives its row.
RowStatus StatusOf(Outcome outcome);

// What a row that ended unfinished says of the file it found at its
// output name.
inline constexpr std::string_view kEarlierKept = "the earlier output was kept";

// PSP build: what a row records of its conversion.
struct JobRecord {
    std::string inputPath;
    std::string outputPath;   // set when the row's conversion starts
    int32_t format = 0;       // format in force then: 1 MPEG-4, 0 H.264
};

// What is chosen for one row beside the batch's settings, each as a
// "key=value" field, kept with the row in the saved list. Fields a later
// version wrote and this one does not know are kept as they were read.
struct RowOptions {
    std::vector<std::string> fields;

    std::optional<std::string> Get(std::string_view key) const;
    void Set(std::string_view key, std::string_view value);
    void Remove(std::string_view key);
    bool empty() const { return fields.empty(); }
    bool operator==(const RowOptions&) const = default;
};

// One row of the file list.
struct FileListEntry {
    std::string inputName;    // "Input File": name without its folder
    std::string outputName;   // "Output File": the name with ".mp4"
    RowStatus status = RowStatus::Waiting;
    std::string inputFolder;  // the input's folder, ending in '/'
    JobRecord record;
    RowOptions options;
    std::string failure;      // why the row's file failed, in words for the user
    bool outputWritten = false;  // its last conversion left its output under its name
    // Its last conversion ended unfinished (stopped or failed) and left the
    // file it found at its output name as it was.
    bool earlierKept = false;
    // What its last conversion said of the file beside its status: what was
    // done to the pictures, what it went without. Not kept in the saved list.
    std::vector<std::string> notes;
};

// The row's status in words, as the command line's result line and the
// row's tooltip give it: the status text, followed for a row whose
// conversion kept the earlier file by ": the earlier output was kept"
// ("Canceled: the earlier output was kept").
std::string StatusWords(const FileListEntry& row);

// The input name with its extension (from the last dot on) replaced by
// ".mp4"; a name without a dot gets ".mp4" appended. The name is shortened
// (see FittedName) to fit a folder's longest name.
std::string OutputNameOf(std::string_view inputName);

// A row for an input file's full path.
FileListEntry MakeEntry(const std::string& inputPath);

std::string InputPathOf(const FileListEntry& row);

// Forms the output path of a row when its conversion starts: the output
// folder, in the PSP build the format's subfolder, then the output name.
// The PSP build stores the path and the format in the row's record.
std::string StartOutputPath(FileListEntry& row, const settings::ConversionSettings& s,
                            const settings::DeviceProfile& profile);

// Where a row's output is: the path recorded when it started (PSP build),
// else `outputFolder` followed by its output name.
std::string OutputPathOf(const FileListEntry& row, const std::string& outputFolder);

// A row counts as converted for the steps after a batch when it has been
// tried and did not fail (Completed or Canceled).
bool IsConverted(const FileListEntry& row);

// The outputs of the converted rows, in list order, with the format each
// was made in.
std::vector<ConvertedFile> ConvertedFiles(const std::vector<FileListEntry>& rows,
                                          const std::string& outputFolder);
// Their paths alone.
std::vector<std::string> ConvertedPaths(const std::vector<FileListEntry>& rows,
                                        const std::string& outputFolder);

}  // namespace engine
