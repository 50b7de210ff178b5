// Which of a file's sound tracks and subtitles a conversion uses: what the
// user prefers for every file (the settings), and what may be chosen for one
// file over that (a row of the list, or the command line).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// Which subtitles are drawn into the pictures.
enum class SubtitleMode : int32_t {
    None,    // none: the pictures as they are
    Forced,  // only what is meant to be shown always: forced streams, forced pictures
    Burn,    // one subtitle track, shown whole
};

// The user's preferences for every file. Languages are ISO 639-2 codes in
// the order of preference; an empty list is no preference.
struct TrackPreferences {
    std::vector<std::string> soundLanguages;
    SubtitleMode subtitles = SubtitleMode::None;
    std::vector<std::string> subtitleLanguages;

    bool operator==(const TrackPreferences&) const = default;
};

// What is chosen for one file over the preferences.
struct TrackChoice {
    // 0: by the preferences; N: the file's N-th sound stream, from 1.
    int32_t soundTrack = 0;

    enum class Subtitles : int32_t {
        Automatic,  // by the preferences
        None,       // none for this file
        Stream,     // the file's `subtitleTrack`-th subtitle stream, from 1
        File,       // the subtitle file `subtitleFile`
    };
    Subtitles subtitles = Subtitles::Automatic;
    int32_t subtitleTrack = 0;
    std::string subtitleFile;

    bool operator==(const TrackChoice&) const = default;
};

// Both together: what a conversion is asked to use.
struct TrackRequest {
    TrackPreferences preferences;
    TrackChoice choice;

    bool operator==(const TrackRequest&) const = default;
};

}  // namespace media
