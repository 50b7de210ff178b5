// Rows of the file list and the per-file conversion job.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "settings/settings.h"

namespace source {
class MediaSource;
}

namespace engine {

// Status texts of a row (string table 227, 228, 226).
inline constexpr std::string_view kStatusCompleted = "Completed";
inline constexpr std::string_view kStatusCanceled = "Canceled";
inline constexpr std::string_view kStatusFailed = "Failed";

// Outcome codes of a file's final message.
enum Outcome : int32_t { kOutcomeCompleted = 0, kOutcomeCanceled = 1, kOutcomeFailed = 2 };

std::string_view StatusText(int32_t outcome);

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

class ProgressSink;

// The per-file context of one conversion.
struct ConversionJob {
    ConversionJob();
    ~ConversionJob();
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    std::string inputPath;
    // The final output path. Until the worker has saved the file under it,
    // the owner may change the name (under `outputMutex`).
    std::string outputPath;
    std::mutex outputMutex;
    bool outputSaved = false;
    ProgressSink* sink = nullptr;  // not owned
    int32_t deviceMode = 0;        // 0 iPod, 1 PSP
    int32_t videoCodec = 0;        // 1 MPEG-4 Part 2, 0 H.264
    settings::VideoJobParams video;
    settings::AudioJobParams audio;
    std::unique_ptr<source::MediaSource> source;
    std::thread thread;
    bool hasVideo = false;
    bool hasAudio = false;
};

}  // namespace engine
