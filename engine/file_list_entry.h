// Rows of the file list: what the window shows of each file and what a row
// records of its conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/file_facts.h"
#include "engine/outcome.h"
#include "media/track_choice.h"
#include "settings/settings.h"

namespace engine {

// PSP build: what a row records of its conversion.
struct JobRecord {
    std::string inputPath;
    std::string outputPath;   // set when the row's conversion starts
    int32_t format = 0;       // format in force then: 1 MPEG-4, 0 H.264
};

// One row of the file list.
struct FileListEntry {
    std::string inputName;    // "Input File": name without its folder
    std::string outputName;   // "Output File": the name with ".mp4"
    std::string status;       // "Status": empty until tried
    std::string inputFolder;  // the input's folder, ending in '/'
    JobRecord record;
    std::string failure;      // why the row's file failed, in words for the user
    bool outputWritten = false;  // its last conversion left its output under its name
    FactEdits factEdits;      // what the user says of the file (title, show, ...)
    media::TrackChoice tracks; // what is chosen of the file's tracks over the settings
};

// The input name with its extension (from the last dot on) replaced by
// ".mp4"; a name without a dot gets ".mp4" appended.
std::string OutputNameOf(std::string_view inputName);

// A row for an input file's full path.
FileListEntry MakeEntry(const std::string& inputPath);

std::string InputPathOf(const FileListEntry& row);

// Forms the output path of a row when its conversion starts: the output
// folder, in the PSP build the format's subfolder, then the output name.
// The PSP build stores the path and the format in the row's record.
std::string StartOutputPath(FileListEntry& row, const settings::ConversionSettings& s,
                            const settings::DeviceProfile& profile);

}  // namespace engine
