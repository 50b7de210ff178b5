// Duration of a media file without decoding it, for the batch's time left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// Seconds, or nullopt when the file states none or cannot be read.
std::optional<double> ProbeDurationSeconds(const std::string& path);

}  // namespace cli
