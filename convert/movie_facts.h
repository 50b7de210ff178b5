// What a media file's own headers tell without decoding it: for a media
// library's listing of a converted file, and for the batch's time left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/file_tags.h"
#include "media/result.h"

namespace engine {

struct MovieFacts {
    int64_t durationMs = 0;
    int32_t bitrateKbps = 0;   // all streams together
    int32_t width = 0;         // 0 without a picture
    int32_t height = 0;
    int32_t sampleRate = 0;    // 0 without sound
    FileTags tags;             // what it says about itself
    bool HasPicture() const { return width > 0 && height > 0; }
};

// The facts, or why the file cannot be read as media.
media::ResultOr<MovieFacts> ReadMovieFacts(const std::string& path);

// The duration in seconds the file's header states; the streams are looked
// at only when the header states none. Nothing when it cannot be read or
// states no duration.
std::optional<double> StatedSeconds(const std::string& path);

}  // namespace engine
