/*
 * Parses a title selection ("main", "all", "episodes" or comma-separated numbers), writes it back
 * as text, and turns it into the title numbers to convert. Titles replaying the program chain of
 * an earlier one are dropped before the named choices, while explicit numbers are only checked to
 * exist. Main takes the longest title, preferring those at least limits.shortest long; Episodes
 * takes the largest cluster of similar lengths; the environment can change the shortest episode
 * length.
 */
#include "disc/title_choice.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <set>

namespace disc {

namespace {

// The titles without a second one playing the program of an earlier one.
std::vector<const media::DiscTitle*> Distinct(const std::vector<media::DiscTitle>& titles) {
    std::vector<const media::DiscTitle*> out;
    std::set<int64_t> chains;
    for (const media::DiscTitle& title : titles)
        if (title.chain == 0 || chains.insert(title.chain).second) out.push_back(&title);
    return out;
}

std::vector<int32_t> NumbersOf(std::vector<const media::DiscTitle*> titles) {
    // Takes the vector by value so sorting by number leaves the caller's order alone.
    std::sort(titles.begin(), titles.end(), [](auto* a, auto* b) { return a->number < b->number; });
    std::vector<int32_t> numbers;
    for (const media::DiscTitle* title : titles) numbers.push_back(title->number);
    return numbers;
}

const media::DiscTitle* Longest(const std::vector<const media::DiscTitle*>& titles) {
    const media::DiscTitle* longest = nullptr;
    for (const media::DiscTitle* title : titles)
        if (longest == nullptr || title->duration > longest->duration) longest = title;
    return longest;
}

// The largest group of titles over the shortest episode's length whose
// longest is within the spread of its shortest; among groups of one size
// the longer titles.
std::vector<const media::DiscTitle*> Episodes(const std::vector<const media::DiscTitle*>& titles,
                                              const TitleLimits& limits) {
    std::vector<const media::DiscTitle*> long_;
    for (const media::DiscTitle* title : titles)
        if (title->duration >= limits.shortestEpisode) long_.push_back(title);
    std::sort(long_.begin(), long_.end(), [](auto* a, auto* b) { return a->duration < b->duration; });
    size_t bestFrom = 0, bestCount = 0;
    // A window over titles sorted by duration; to never moves back. With spread 0.1 and lengths
    // 40, 42, 43, 50 minutes, the window from 40 takes 40, 42 and 43 (limit 44). The >= lets a
    // later group of equal size, holding longer titles, win.
    for (size_t from = 0, to = 0; from < long_.size(); ++from) {
        to = std::max(to, from);
        while (to < long_.size() &&
               static_cast<double>(long_[to]->duration) <=
                   static_cast<double>(long_[from]->duration) * (1.0 + limits.episodeSpread))
            ++to;
        if (to - from >= bestCount) {
            bestFrom = from;
            bestCount = to - from;
        }
    }
    return {long_.begin() + static_cast<std::ptrdiff_t>(bestFrom),
            long_.begin() + static_cast<std::ptrdiff_t>(bestFrom + bestCount)};
}

}  // namespace

std::optional<TitleSelection> ParseTitleSelection(std::string_view text) {
    if (text == "main") return TitleSelection{TitleSelection::Kind::Main, {}};
    if (text == "all") return TitleSelection{TitleSelection::Kind::All, {}};
    if (text == "episodes") return TitleSelection{TitleSelection::Kind::Episodes, {}};
    TitleSelection selection{TitleSelection::Kind::Numbers, {}};
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        int32_t n = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        // Empty parts, trailing characters and numbers below 1 reject the whole text: "1,,2", "3a"
        // and "0" give nothing.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || n < 1) return std::nullopt;
        // Repeats are kept once, in first-seen order: "3,1,3" gives 3, 1.
        if (std::find(selection.numbers.begin(), selection.numbers.end(), n) == selection.numbers.end())
            selection.numbers.push_back(n);
        if (comma == std::string_view::npos) return selection;
        text.remove_prefix(comma + 1);
    }
}

std::string SelectionText(const TitleSelection& selection) {
    switch (selection.kind) {
        case TitleSelection::Kind::Main: return "main";
        case TitleSelection::Kind::All: return "all";
        case TitleSelection::Kind::Episodes: return "episodes";
        case TitleSelection::Kind::Numbers: break;
    }
    std::string text;
    for (int32_t n : selection.numbers) text += (text.empty() ? "" : ",") + std::to_string(n);
    return text;
}

TitleLimits TitleLimitsOfEnvironment() {
    TitleLimits limits;
    if (const char* seconds = std::getenv("PELICAST_SHORTEST_EPISODE"); seconds != nullptr) {
        char* end = nullptr;
        const long value = std::strtol(seconds, &end, 10);
        // Only a whole non-negative number of seconds is taken, converted to ticks of 10,000,000 a
        // second; otherwise the default stays.
        if (end != seconds && *end == '\0' && value >= 0) limits.shortestEpisode = value * 10'000'000LL;
    }
    return limits;
}

media::ResultOr<std::vector<int32_t>> ChooseTitles(const std::vector<media::DiscTitle>& titles,
                                                   const TitleSelection& selection, const TitleLimits& limits) {
    if (titles.empty()) return {media::Result::Failure(ENOENT, "the disc has no titles")};
    const std::vector<const media::DiscTitle*> distinct = Distinct(titles);
    switch (selection.kind) {
        case TitleSelection::Kind::All: return {media::Result::Ok(), NumbersOf(distinct)};
        case TitleSelection::Kind::Main: {
            std::vector<const media::DiscTitle*> long_;
            for (const media::DiscTitle* title : distinct)
                if (title->duration >= limits.shortest) long_.push_back(title);
            // A disc of short titles only: its longest.
            return {media::Result::Ok(), {Longest(long_.empty() ? distinct : long_)->number}};
        }
        case TitleSelection::Kind::Episodes: {
            std::vector<const media::DiscTitle*> episodes = Episodes(distinct, limits);
            if (episodes.empty()) return {media::Result::Failure(ENOENT, "the disc has no episodes")};
            return {media::Result::Ok(), NumbersOf(std::move(episodes))};
        }
        case TitleSelection::Kind::Numbers: break;
    }
    // Explicit numbers are checked against every title, chain repeats included, and returned in
    // the given order.
    for (int32_t n : selection.numbers)
        if (std::none_of(titles.begin(), titles.end(), [n](const auto& t) { return t.number == n; }))
            return {media::Result::Failure(ENOENT, "the disc has no title " + std::to_string(n) + " (it has " +
                                                       std::to_string(titles.size()) + ")")};
    return {media::Result::Ok(), selection.numbers};
}

}  // namespace disc
