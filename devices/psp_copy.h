// Copying the converted files and their thumbnails into the video folders
// of a PSP memory stick, under the numbered names the PSP expects:
//   MPEG-4 (format 1): <volume>/MP_ROOT/100MNV01/M4Vnnnnn.MP4 and .THM
//   H.264  (format 0): <volume>/MP_ROOT/100ANV01/MAQnnnnn.MP4 and .THM
// Each format has its own counter for one run; a number whose file exists
// is skipped; nothing on the volume is ever overwritten. The first failure
// or the stop request ends the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/converted_file.h"
#include "devices/file_copy.h"
#include "media/result.h"

namespace engine {

inline constexpr std::string_view kCopyCompletedText = "Copy completed.";
inline constexpr std::string_view kCopyCanceledText = "Copy canceled.";
inline constexpr int32_t kPspMaxNumber = 99999;

// "Copying %s... %d%%".
std::string CopyingText(std::string_view name, int32_t percent);
// Percentage of a copy, truncated; an empty file counts as 100.
int32_t CopyPercent(uint64_t done, uint64_t total);
// The status text when a copy stopped on a failure.
std::string CopyFailedText(std::string_view name, int error);

// "100MNV01" for format 1 (MPEG-4), "100ANV01" otherwise (H.264).
std::string_view PspSubfolder(int32_t format);
// "M4V%05d.MP4" for format 1, "MAQ%05d.MP4" otherwise.
std::string PspFileName(int32_t format, int32_t number);

// One file to copy: the output's path and the format it was made in.
using PspCopyItem = ConvertedFile;

using PspCopyHooks = DeviceStepHooks;

struct PspCopyResult {
    using End = DeviceStepEnd;
    End end = End::Completed;
    int32_t copied = 0;                 // videos copied with their thumbnails
    std::vector<std::string> targets;   // video paths written, in order
    std::string failedFile;             // source whose copy failed
    media::Result failure;              // its error number, and the failure text
};

// Copies `items` to the volume mounted at `volume` (an existing folder).
// MP_ROOT and the format's subfolder are made when missing. Status texts:
// "Copying <name>... <p>%" as each video is copied (name = the output's file
// name), then "Copy completed." when everything was copied, "Copy
// canceled." after a stop, or the failure text.
PspCopyResult CopyToPsp(const std::string& volume, const std::vector<PspCopyItem>& items,
                        const PspCopyHooks& hooks, size_t chunkSize = kDefaultCopyChunk);

}  // namespace engine
