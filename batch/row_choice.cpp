/*
 * Converts a row's track and tag choices to and from its key=value options. TracksOf and FactsOf
 * read the options into media::TrackChoice and FactEdits and ignore values that do not parse.
 * SetTracks and SetFacts write them back and remove a key whenever its value means "no choice", so
 * a row left at the defaults carries no options.
 */
#include "batch/row_choice.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

namespace {

// Option keys. "subtitles" holds "none", "stream:N" or "file:<path>"; no key
// means automatic.
constexpr std::string_view kSoundTrack = "soundtrack";
constexpr std::string_view kSubtitles = "subtitles";
constexpr std::string_view kTitle = "title";
constexpr std::string_view kShow = "show";
constexpr std::string_view kSeason = "season";
constexpr std::string_view kEpisode = "episode";
constexpr std::string_view kNoTags = "notags";

constexpr std::string_view kStreamPrefix = "stream:";
constexpr std::string_view kFilePrefix = "file:";

// Only a whole decimal that fits int32_t is accepted: "12x", "" and "+3" give nothing, while "-3"
// parses.
std::optional<int32_t> Number(std::string_view text) {
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// A missing key and an unparsable value both give nothing.
std::optional<int32_t> NumberOf(const RowOptions& options, std::string_view key) {
    const std::optional<std::string> text = options.Get(key);
    return text ? Number(*text) : std::nullopt;
}

// An empty value removes the key instead of storing empty text, so a default leaves no field
// behind.
void SetOptional(RowOptions& options, std::string_view key, const std::optional<std::string>& value) {
    if (value) options.Set(key, *value);
    else options.Remove(key);
}

}  // namespace

media::TrackChoice TracksOf(const FileListEntry& row) {
    media::TrackChoice tracks;
    // A sound track number below 1 is ignored, just like a missing key.
    if (std::optional<int32_t> n = NumberOf(row.options, kSoundTrack); n && *n > 0) tracks.soundTrack = *n;
    const std::optional<std::string> subtitles = row.options.Get(kSubtitles);
    if (!subtitles) return tracks;
    const std::string_view text = *subtitles;
    if (text == "none") {
        tracks.subtitles = media::TrackChoice::Subtitles::None;
    } else if (text.starts_with(kStreamPrefix)) {
        // "stream:2" selects subtitle track 2; "stream:0", a negative number or a malformed one
        // leaves the subtitles as a missing key would.
        if (std::optional<int32_t> n = Number(text.substr(kStreamPrefix.size())); n && *n > 0) {
            tracks.subtitles = media::TrackChoice::Subtitles::Stream;
            tracks.subtitleTrack = *n;
        }
    } else if (text.starts_with(kFilePrefix) && text.size() > kFilePrefix.size()) {
        tracks.subtitles = media::TrackChoice::Subtitles::File;
        tracks.subtitleFile = std::string(text.substr(kFilePrefix.size()));
    }
    return tracks;
}

void SetTracks(FileListEntry& row, const media::TrackChoice& tracks) {
    // The sound track is written only for numbers above 0, the same range TracksOf accepts.
    SetOptional(row.options, kSoundTrack,
                tracks.soundTrack > 0 ? std::optional(std::to_string(tracks.soundTrack)) : std::nullopt);
    std::optional<std::string> subtitles;
    switch (tracks.subtitles) {
        case media::TrackChoice::Subtitles::Automatic: break;
        case media::TrackChoice::Subtitles::None: subtitles = "none"; break;
        case media::TrackChoice::Subtitles::Stream:
            subtitles = std::string(kStreamPrefix) + std::to_string(tracks.subtitleTrack);
            break;
        case media::TrackChoice::Subtitles::File: subtitles = std::string(kFilePrefix) + tracks.subtitleFile; break;
    }
    SetOptional(row.options, kSubtitles, subtitles);
}

FactEdits FactsOf(const FileListEntry& row) {
    FactEdits facts;
    facts.title = row.options.Get(kTitle);
    facts.show = row.options.Get(kShow);
    facts.season = NumberOf(row.options, kSeason);
    facts.episode = NumberOf(row.options, kEpisode);
    // Only the exact text "1" turns tags off.
    facts.noTags = row.options.Get(kNoTags) == "1";
    return facts;
}

void SetFacts(FileListEntry& row, const FactEdits& facts) {
    SetOptional(row.options, kTitle, facts.title);
    SetOptional(row.options, kShow, facts.show);
    SetOptional(row.options, kSeason, facts.season ? std::optional(std::to_string(*facts.season)) : std::nullopt);
    SetOptional(row.options, kEpisode, facts.episode ? std::optional(std::to_string(*facts.episode)) : std::nullopt);
    // When noTags is false, the key is removed rather than set to "0".
    SetOptional(row.options, kNoTags, facts.noTags ? std::optional<std::string>("1") : std::nullopt);
}

}  // namespace engine
