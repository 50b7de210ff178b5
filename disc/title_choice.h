// Which titles of a disc are converted: the main title (the longest,
// leaving out the short ones and a second title playing the same program),
// every title, the episodes of a series disc (titles of about the same
// length), or titles by number. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/disc_title.h"
#include "media/result.h"

namespace disc {

struct TitleSelection {
    enum class Kind { Main, All, Episodes, Numbers };
    Kind kind = Kind::Main;
    std::vector<int32_t> numbers;  // Numbers: the titles, in the order asked

    bool operator==(const TitleSelection&) const = default;
};

// "main", "all", "episodes" or numbers from 1 ("2" or "1,3,4"); nothing for
// anything else.
std::optional<TitleSelection> ParseTitleSelection(std::string_view text);
// The text ParseTitleSelection reads back.
std::string SelectionText(const TitleSelection& selection);

struct TitleLimits {
    int64_t shortest = 60 * 10'000'000LL;          // ticks: a title shorter is no main title
    int64_t shortestEpisode = 600 * 10'000'000LL;  // ticks: nor an episode
    // Episodes' lengths: the longest at most this much over the shortest.
    double episodeSpread = 0.25;
};

// The limits, the shortest episode's length in seconds taken from the
// environment variable PELICAST_SHORTEST_EPISODE when set (the tests' short
// discs).
TitleLimits TitleLimitsOfEnvironment();

// The numbers of the titles `selection` chooses among `titles`, in the
// disc's order (Numbers: in the order asked); the failure names a title
// the disc lacks, or says that it has no titles or no episodes.
media::ResultOr<std::vector<int32_t>> ChooseTitles(const std::vector<media::DiscTitle>& titles,
                                                   const TitleSelection& selection, const TitleLimits& limits = {});

}  // namespace disc
