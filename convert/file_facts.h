// What a converted file says about itself: its title and, for a TV episode,
// its show, season and episode. Found in the source's own tags or else in
// its name; what the user says of the file overrides what was found.
//
//   FileFacts facts = FindFacts(ReadFileTags(input).texts, "Northern.Lights.S02E05.The.Storm", edits);
//   DisplayLine(facts)  // "Northern Lights – S02E05 – The Storm"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class FileKind { Movie, TvShow };

// The tags a media file carries, as its reader names them ("title",
// "show", "season_number", "episode_sort", "episode_id", "media_type"):
// raw text, nothing checked.
struct SourceTags {
    std::string title, show, seasonNumber, episodeSort, episodeId, mediaType;
};

// What the user says of one file (on the command line, or in the list);
// each value given overrides what was found.
struct FactEdits {
    std::optional<std::string> title;
    std::optional<std::string> show;
    std::optional<int32_t> season;
    std::optional<int32_t> episode;  // 0 or above 9999: no episode
    bool noTags = false;             // the file is to carry nothing about itself
    bool operator==(const FactEdits&) const = default;
};

struct FileFacts {
    FileKind kind = FileKind::Movie;
    std::string title;      // a movie's title, or an episode's own title (may be empty)
    std::string show;       // the rest for an episode only
    int32_t season = 0;
    int32_t episode = 0;    // 1 to 9999
    std::string episodeId;  // "S02E05"
    // The names the players' lists sort by: the list title (ListTitle) and
    // the show without a leading "The", "A" or "An"; empty when they have
    // none.
    std::string sortTitle;
    std::string sortShow;
    // The file's picture as JPEG, when one was made.
    std::vector<uint8_t> picture;
    bool operator==(const FileFacts&) const = default;
};

// The facts of a file from its source's tags, its name (without folder and
// extension) and the user's edits. An episode comes from the tags (a show
// and an episode number), else from the title tag or the name read by
// ParseName; anything else is a movie, titled by its title tag or its
// name. Every text is cleaned (CleanTagText); an episode without a season
// is in season 1.
FileFacts FindFacts(const SourceTags& tags, std::string_view name, const FactEdits& edits);

// "S02E05".
std::string EpisodeIdOf(int32_t season, int32_t episode);

// `text` without a leading "The ", "A " or "An " (any letter case); empty
// when it starts with none of them.
std::string SortNameOf(std::string_view text);

// The title the players' lists show: a movie's title; an episode's own
// title, or without one "Show – S02E05".
std::string ListTitle(const FileFacts& facts);

// The file in one line: a movie's title, or "Show – S02E05 – Title" for an
// episode ("Show – S02E05" without its own title).
std::string DisplayLine(const FileFacts& facts);

}  // namespace engine
