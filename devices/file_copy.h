// Copying one file in chunks into a new file that must not exist yet, with
// a report after every chunk and a stop request polled before each one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

struct FileCopyHooks {
    // Bytes copied so far and the total, once before the first chunk and
    // after every chunk.
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Polled before every chunk; true stops the copy.
    std::function<bool()> stopRequested;
};

// What a step that hands files to a player (the PSP copy, the addition to
// a library) is given: the status line, during every file and at the end,
// and the stop request, polled before every chunk (true stops the run).
struct DeviceStepHooks {
    std::function<void(const std::string& text)> status;
    std::function<bool()> stopRequested;
};

// How such a step ended.
enum class DeviceStepEnd { Completed, Canceled, Failed };

enum class FileCopyResult {
    Copied,
    TargetExists,  // nothing was written, the existing file is untouched
    Stopped,       // the stop request was seen; the partial target is removed
    Failed,        // reading, writing or flushing failed, or the source shrank while it was
                   // read (EIO); the partial target is removed
};

struct FileCopyOutcome {
    FileCopyResult result = FileCopyResult::Failed;
    int error = 0;  // errno of a failure
};

inline constexpr size_t kDefaultCopyChunk = size_t{1} << 20;

// Copies `source` to `target`, creating `target` exclusively (an existing
// file, folder or link of that name is never replaced). The copy is flushed
// to the device before it counts as copied.
FileCopyOutcome CopyFileInChunks(const std::string& source, const std::string& target,
                                 const FileCopyHooks& hooks, size_t chunkSize = kDefaultCopyChunk);

}  // namespace engine
