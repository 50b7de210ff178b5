// The tags a media file's container carries: its texts and its attached
// picture (cover art), read without decoding anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/file_facts.h"

struct AVFormatContext;

namespace engine {

// The bytes of an attached picture as the file stores them (JPEG, PNG...).
struct AttachedPicture {
    std::vector<uint8_t> bytes;
    int32_t codec = 0;  // how they are coded: FFmpeg's codec id
};

struct FileTags {
    SourceTags texts;
    std::optional<AttachedPicture> cover;
};

// An attached picture larger than this is no cover.
inline constexpr size_t kMostCoverBytes = size_t{16} << 20;

// The tags of the regular file at `path`; none when it cannot be read.
FileTags ReadFileTags(const std::string& path);

// The tags of a file open for reading: its container's texts, and its first
// attached picture (a picture stream marked as one).
FileTags TagsOf(const AVFormatContext& input);

}  // namespace engine
