// How one file's conversion ended, and the status its row then shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

enum class Outcome : int32_t { Completed = 0, Canceled = 1, Failed = 2 };

// Status texts of a row (string table 227, 228, 226).
inline constexpr std::string_view kStatusCompleted = "Completed";
inline constexpr std::string_view kStatusCanceled = "Canceled";
inline constexpr std::string_view kStatusFailed = "Failed";

std::string_view StatusText(Outcome outcome);

}  // namespace engine
