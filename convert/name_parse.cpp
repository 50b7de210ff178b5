#include "convert/name_parse.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <regex>
#include <vector>

namespace engine {

namespace {

// Words that begin what release groups append to a name (its picture size,
// source and encoding); nothing after them names the film or the episode.
// Only words that are no words of a title: "Web" and "Proper" are.
constexpr std::array<std::string_view, 20> kReleaseWords = {
    "hdtv",  "pdtv",  "web-dl", "webdl", "webrip", "bluray", "blu-ray", "bdrip", "brrip", "dvdrip",
    "hdrip", "x264",  "x265",   "h264",  "h265",   "hevc",   "xvid",    "divx",  "10bit", "remux",
};

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// "720p", "1080i", "2160p", "4k".
bool IsPictureSize(std::string_view word) {
    if (word == "4k") return true;
    if (word.size() < 4 || word.size() > 5 || (word.back() != 'p' && word.back() != 'i')) return false;
    return std::all_of(word.begin(), word.end() - 1, [](unsigned char c) { return std::isdigit(c); });
}

bool IsReleaseWord(std::string_view word) {
    const std::string lower = Lower(word);
    const std::string_view head = std::string_view(lower).substr(0, lower.find('-'));
    for (std::string_view w : {std::string_view(lower), head})
        if (IsPictureSize(w) || std::find(kReleaseWords.begin(), kReleaseWords.end(), w) != kReleaseWords.end())
            return true;
    return false;
}

bool IsEdge(char c) { return c == ' ' || c == '-' || c == '.' || c == '_'; }

std::string_view TrimEdges(std::string_view text, std::string_view extra = {}) {
    auto edge = [&](char c) { return IsEdge(c) || extra.find(c) != std::string_view::npos; };
    while (!text.empty() && edge(text.front())) text.remove_prefix(1);
    while (!text.empty() && edge(text.back())) text.remove_suffix(1);
    return text;
}

// Underscores made spaces, and dots between two characters that are not
// spaces; runs of spaces made one.
std::string Spaced(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') c = ' ';
        if (c == '.' && i > 0 && i + 1 < text.size() && text[i - 1] != ' ' && text[i + 1] != ' ') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The words before the first release word; all of them when the first word
// is one and `keepFirst` is set (a name must stay a name).
std::string WithoutReleaseWords(const std::string& spaced, bool keepFirst) {
    size_t start = 0;
    while (start < spaced.size()) {
        size_t end = spaced.find(' ', start);
        if (end == std::string::npos) end = spaced.size();
        if (IsReleaseWord(std::string_view(spaced).substr(start, end - start))) {
            if (start == 0 && keepFirst) return spaced;
            return std::string(TrimEdges(std::string_view(spaced).substr(0, start)));
        }
        start = end + 1;
    }
    return spaced;
}

std::optional<int32_t> Number(const std::string& digits) {
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Group 1: the pattern; 2: the season; 3: the episode. The pattern starts
// the name or follows a separator, and no letter or digit follows it.
const std::vector<std::regex>& EpisodePatterns() {
    static const std::vector<std::regex> patterns = {
        // S02E05, s2e5, S01E01E02, S01E01-E02, S02 E05
        std::regex(R"((?:^|[\s._\-\[(])(s(\d{1,4})[ ._]?e(\d{1,4})(?:[-_.]?e\d{1,4})*)(?=$|[^0-9a-z]))",
                   std::regex::ECMAScript | std::regex::icase),
        // 2x05
        std::regex(R"((?:^|[\s._\-\[(])((\d{1,2})x(\d{1,4}))(?=$|[^0-9a-z]))",
                   std::regex::ECMAScript | std::regex::icase),
    };
    return patterns;
}

std::optional<EpisodeName> EpisodeOf(const std::string& stem) {
    std::optional<std::smatch> first;
    for (const std::regex& pattern : EpisodePatterns()) {
        std::smatch match;
        if (std::regex_search(stem, match, pattern) && (!first || match.position(1) < first->position(1)))
            first = match;
    }
    if (!first) return std::nullopt;
    const std::smatch& m = *first;
    const std::optional<int32_t> season = Number(m.str(2));
    const std::optional<int32_t> episode = Number(m.str(3));
    if (!season || !episode || *season > kMostSeason || *episode < 1 || *episode > kMostEpisode)
        return std::nullopt;
    EpisodeName name;
    const std::string_view before = std::string_view(stem).substr(0, static_cast<size_t>(m.position(1)));
    name.show = Spaced(TrimEdges(before, "[("));
    if (name.show.empty()) return std::nullopt;
    name.season = *season;
    name.episode = *episode;
    const size_t after = static_cast<size_t>(m.position(1) + m.length(1));
    name.title = WithoutReleaseWords(Spaced(TrimEdges(std::string_view(stem).substr(after), "])")), false);
    return name;
}

}  // namespace

std::string ReadableName(std::string_view text) {
    return WithoutReleaseWords(Spaced(TrimEdges(text)), true);
}

NameParse ParseName(std::string_view stem) {
    NameParse parse;
    parse.title = ReadableName(stem);
    parse.episode = EpisodeOf(std::string(stem));
    return parse;
}

}  // namespace engine
