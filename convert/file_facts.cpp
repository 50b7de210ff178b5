/*
 * Works out a file's title and episode facts. Find takes them from the source tags, or else runs
 * ParseName over the title tag and then over the file name. FindFacts lays the user's edits over
 * that result and decides between movie and episode. EpisodeIdOf and SortNameOf derive the id and
 * the sort names only after the edits, so a renumbered episode gets a fresh id. ListTitle and
 * DisplayLine turn the finished facts into text.
 */
#include "convert/file_facts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "convert/name_parse.h"
#include "convert/tag_text.h"

namespace engine {

namespace {

constexpr std::string_view kDash = " \u2013 ";  // " – "
// An episode id is a short code ("S02E05", "E105"); anything longer is no id.
constexpr size_t kEpisodeIdCharacters = 32;

// A whole number in `text` (spaces around it allowed), else nothing. Tags
// such as "5/22" (episode 5 of 22) give their first number.
std::optional<int32_t> NumberIn(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    int32_t value = 0;
    // from_chars stops at the first non-digit, so "5/22" gives 5; a leading minus is accepted, and
    // a number beyond the int32_t range fails and gives nothing.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

bool IsEpisodeNumber(int32_t n) { return n >= 1 && n <= kMostEpisode; }
bool IsSeasonNumber(int32_t n) { return n >= 0 && n <= kMostSeason; }

struct Found {
    std::string title, show, episodeId;
    std::optional<int32_t> season;
    int32_t episode = 0;
};

// The episode of the tags, else of the title tag or of the name.
Found Find(const SourceTags& tags, std::string_view name) {
    Found f;
    f.title = CleanTagText(tags.title);
    const std::string show = CleanTagText(tags.show);
    const std::optional<int32_t> episode = NumberIn(tags.episodeSort);
    // The tags make an episode only with both a show and an episode number from 1 to kMostEpisode;
    // a season tag that is missing or out of range is dropped, but the episode stands.
    if (!show.empty() && episode && IsEpisodeNumber(*episode)) {
        f.show = show;
        f.episode = *episode;
        if (const std::optional<int32_t> season = NumberIn(tags.seasonNumber); season && IsSeasonNumber(*season))
            f.season = season;
        f.episodeId = CleanTagText(tags.episodeId, kEpisodeIdCharacters);
        return f;
    }
    const bool titled = !f.title.empty();
    const std::string titleTag = f.title;
    // The title tag is tried before the name, and the first of them that parses as an episode
    // wins.
    for (const bool fromTitleTag : {true, false}) {
        const NameParse parse = ParseName(fromTitleTag ? std::string_view(titleTag) : name);
        if (!parse.episode) continue;
        f.show = CleanTagText(parse.episode->show);
        f.season = parse.episode->season;
        f.episode = parse.episode->episode;
        // The title tag names the episode, unless it was the episode's
        // whole name.
        if (fromTitleTag || !titled) f.title = CleanTagText(parse.episode->title);
        return f;
    }
    if (!titled) f.title = CleanTagText(ParseName(name).title);
    return f;
}

}  // namespace

std::string EpisodeIdOf(int32_t season, int32_t episode) {
    char text[32];
    // Each number takes at least two digits: season 2, episode 5 gives "S02E05", and episode 105
    // gives "S02E105"; 32 characters hold any two int32_t values.
    std::snprintf(text, sizeof text, "S%02dE%02d", season, episode);
    return text;
}

std::string SortNameOf(std::string_view text) {
    for (std::string_view article : {"the ", "a ", "an "}) {
        // A text no longer than the article, such as "The ", is left alone rather than cut to
        // nothing.
        if (text.size() <= article.size()) continue;
        const bool starts = std::equal(article.begin(), article.end(), text.begin(), [](char a, char t) {
            return a == std::tolower(static_cast<unsigned char>(t));
        });
        if (starts) return std::string(text.substr(article.size()));
    }
    return {};
}

FileFacts FindFacts(const SourceTags& tags, std::string_view name, const FactEdits& edits) {
    Found f = Find(tags, name);
    if (edits.title) f.title = CleanTagText(*edits.title);
    if (edits.show) f.show = CleanTagText(*edits.show);
    // Any season or episode edit makes the tag's episode id stale, so the id is rebuilt from the
    // final numbers below.
    const bool renumbered = edits.season || edits.episode;
    if (edits.season && IsSeasonNumber(*edits.season)) f.season = *edits.season;
    // An episode edit out of range clears the episode, which turns the file into a movie; a season
    // edit out of range is ignored.
    if (edits.episode) f.episode = IsEpisodeNumber(*edits.episode) ? *edits.episode : 0;

    FileFacts facts;
    facts.title = f.title;
    if (!f.show.empty() && IsEpisodeNumber(f.episode)) {
        facts.kind = FileKind::TvShow;
        facts.show = f.show;
        facts.season = f.season.value_or(1);
        facts.episode = f.episode;
        facts.episodeId = f.episodeId.empty() || renumbered ? EpisodeIdOf(facts.season, facts.episode) : f.episodeId;
        facts.sortShow = SortNameOf(facts.show);
    } else if (facts.title.empty() && !edits.title) {
        // An episode made a film by the edits: its name titles it.
        facts.title = CleanTagText(ParseName(name).title);
    }
    // The sort title follows the final kind, so an episode without its own title sorts by "Show –
    // S02E05".
    facts.sortTitle = SortNameOf(ListTitle(facts));
    return facts;
}

std::string ListTitle(const FileFacts& facts) {
    if (facts.kind == FileKind::Movie || !facts.title.empty()) return facts.title;
    return facts.show + std::string(kDash) + facts.episodeId;
}

std::string DisplayLine(const FileFacts& facts) {
    if (facts.kind == FileKind::Movie) return facts.title;
    std::string line = facts.show + std::string(kDash) + facts.episodeId;
    if (!facts.title.empty()) line += std::string(kDash) + facts.title;
    return line;
}

}  // namespace engine
