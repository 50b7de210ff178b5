// What a file's name tells of what it holds: its words made readable, and a
// TV episode where the name follows one of the usual patterns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Episode numbers outside 1 to this are no episode.
inline constexpr int32_t kMostEpisode = 9999;
inline constexpr int32_t kMostSeason = 9999;

struct EpisodeName {
    std::string show;   // what comes before the pattern, a year in parentheses included
    int32_t season = 0;
    int32_t episode = 0;
    std::string title;  // the episode's own title; empty when the name has none
    bool operator==(const EpisodeName&) const = default;
};

struct NameParse {
    std::string title;  // the whole name made readable
    std::optional<EpisodeName> episode;
    bool operator==(const NameParse&) const = default;
};

// Reads a file name without its folder and extension. Its words: dots and
// underscores between words made spaces, and what follows the first
// release word ("720p", "HDTV", "x264", ...) left out. An episode is
// "Show.Name.S02E05.Title", "Show Name - 2x05 - Title" or "show_name_s2e5"
// (any letter case; of "S01E01E02" the first episode), with a show before
// the pattern and an episode from 1 to kMostEpisode; anything else is no
// episode.
NameParse ParseName(std::string_view stem);

// The name's words made readable, without the release words: the same rule
// as ParseName's title.
std::string ReadableName(std::string_view text);

}  // namespace engine
