// What a media library lists about a converted file, read from the file's
// own headers without decoding it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

struct MovieFacts {
    int64_t durationMs = 0;
    int32_t bitrateKbps = 0;   // all streams together
    int32_t width = 0;         // 0 without a picture
    int32_t height = 0;
    int32_t sampleRate = 0;    // 0 without sound
    bool HasPicture() const { return width > 0 && height > 0; }
};

// Nothing when the file cannot be read as media; `reason` then says why.
std::optional<MovieFacts> ReadMovieFacts(const std::string& path, std::string* reason = nullptr);

}  // namespace engine
