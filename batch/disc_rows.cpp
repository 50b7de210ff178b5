/*
 * Turns a disc input into one list row per chosen title, and reads back what those rows carry in
 * their options. A title's number and its length in seconds are stored as text options of the row.
 * DiscTitleOf and TitleRowText read them back, and LengthText formats the length. InputRows finds
 * and reads the disc, chooses its titles and calls TitleRows, which names each row after the disc.
 * For episodes, TitleRows also adds the show, season and episode that DiscEpisodeFacts reads from
 * the name of the disc's place.
 */
#include "batch/disc_rows.h"

#include <charconv>
#include <cstdio>
#include <regex>

#include "batch/row_choice.h"
#include "convert/name_parse.h"

namespace engine {

namespace {

constexpr std::string_view kDiscTitle = "disctitle";
constexpr std::string_view kDiscLength = "disclength";  // the title's length in seconds

}  // namespace

int32_t DiscTitleOf(const FileListEntry& row) {
    const std::optional<std::string> text = row.options.Get(kDiscTitle);
    if (!text) return 0;
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    // Any text that is not a whole positive number, such as "2a", "0" or "-1", reads as 0, a
    // file's row.
    return ec == std::errc() && end == text->data() + text->size() && n > 0 ? n : 0;
}

void SetDiscTitle(FileListEntry& row, int32_t number) {
    // Zero or a negative number removes the option, so the row reads as a file's row.
    if (number > 0) row.options.Set(kDiscTitle, std::to_string(number));
    else row.options.Remove(kDiscTitle);
}

std::string TitleRowText(const FileListEntry& row) {
    const int32_t number = DiscTitleOf(row);
    if (number <= 0) return {};
    // For a name without a dot, rfind gives npos and substr keeps the whole name.
    std::string text = row.outputName.substr(0, row.outputName.rfind('.'));
    const std::string title = " - Title " + std::to_string(number);
    // An output already named after its title, such as "Movie - Title 2.mp4", does not get the
    // title added twice.
    if (!text.ends_with(title)) text += title;
    const std::optional<std::string> seconds = row.options.Get(kDiscLength);
    int64_t n = 0;
    // A missing or unreadable length leaves out the brackets. The seconds go back into ticks of
    // 1e7 a second for LengthText.
    if (seconds && std::from_chars(seconds->data(), seconds->data() + seconds->size(), n).ec == std::errc())
        text += " (" + LengthText(n * 10'000'000) + ")";
    return text;
}

std::string TitleRowName(const std::string& discName, int32_t number, bool several) {
    return several ? discName + " - Title " + std::to_string(number) : discName;
}

std::optional<FactEdits> DiscEpisodeFacts(std::string_view discName, int32_t rank, int32_t count) {
    // "Show.Name.S02.Disc1", "Show Name S2 D3", "show_name_s02": the show, the season, the disc.
    static const std::regex pattern(R"(^(.*?)[ ._-]+[Ss](\d{1,2})(?:[ ._-]*(?:[Dd]isc|DISC|[Dd])[ ._-]?(\d{1,2}))?\b)");
    std::match_results<std::string_view::const_iterator> m;
    // A name with nothing before the season gives no facts.
    if (!std::regex_search(discName.begin(), discName.end(), m, pattern) || m.length(1) == 0) return std::nullopt;
    FactEdits facts;
    facts.show = ReadableName(m.str(1));
    facts.season = std::stoi(m.str(2));
    const int32_t discNumber = m[3].matched ? std::stoi(m.str(3)) : 1;
    // No disc number counts as disc 1. For example, disc 2 with 4 titles chosen and rank 3 gives
    // episode (2 - 1) * 4 + 3 = 7.
    facts.episode = std::max(discNumber - 1, 0) * count + rank;
    return facts;
}

std::vector<FileListEntry> TitleRows(const std::string& path, const disc::Disc& disc,
                                     const std::vector<int32_t>& numbers, bool episodes) {
    std::vector<FileListEntry> rows;
    const std::string rawName = disc.place.name;
    for (size_t i = 0; i < numbers.size(); ++i) {
        FileListEntry row = MakeEntry(path);
        // The title number is added to the name only when more than one title is chosen.
        row.outputName = TitleRowName(disc.name, numbers[i], numbers.size() > 1) + ".mp4";
        SetDiscTitle(row, numbers[i]);
        if (const media::DiscTitle* title = disc::TitleNumbered(disc, numbers[i]))
            row.options.Set(kDiscLength, std::to_string((title->duration + 5'000'000) / 10'000'000));
        if (episodes) {
            // The count of titles chosen here is taken as the count on every earlier disc of the
            // season too.
            const int32_t count = static_cast<int32_t>(numbers.size());
            if (std::optional<FactEdits> facts = DiscEpisodeFacts(rawName, static_cast<int32_t>(i) + 1, count))
                SetFacts(row, *facts);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

media::ResultOr<std::vector<FileListEntry>> InputRows(const std::string& path, const disc::TitleSelection& selection,
                                                      const disc::TitleLimits& limits) {
    const std::optional<disc::DiscPlace> place = disc::FindDisc(path);
    // A path that is not a disc becomes one plain row.
    if (!place) return {media::Result::Ok(), {MakeEntry(path)}};
    const media::ResultOr<disc::Disc> read = disc::ReadDisc(path);
    if (!read.ok()) {
        // Converting the row says why the disc cannot be read.
        FileListEntry row = MakeEntry(path);
        row.outputName = disc::DiscTitleName(place->name) + ".mp4";
        // The row still names a title, the first one asked for or else 1, so it is a title's row
        // whose conversion reports the read failure.
        SetDiscTitle(row, selection.kind == disc::TitleSelection::Kind::Numbers ? selection.numbers.front() : 1);
        return {media::Result::Ok(), {std::move(row)}};
    }
    const media::ResultOr<std::vector<int32_t>> numbers = disc::ChooseTitles(read.value.titles, selection, limits);
    // A failed choice returns its result and no rows.
    if (!numbers.ok()) return {numbers.result, {}};
    return {media::Result::Ok(), TitleRows(path, read.value, numbers.value,
                                           selection.kind == disc::TitleSelection::Kind::Episodes)};
}

std::string LengthText(int64_t ticks) {
    // Rounded to the nearest second: 4,850,000,000 ticks are 485 s, "8:05".
    const int64_t seconds = (ticks + 5'000'000) / 10'000'000;
    char text[32];
    // From an hour on, the minutes take two digits after the hours.
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace engine
