// What a row of the list will use of its file and what the file will say
// of itself, in the words of the row's tooltip: the sound track and the
// subtitles the settings and the row's own choice pick among the file's
// streams and the subtitle files beside it, and the title line. Plain C++;
// reading the file may take a moment, so the window does it off its thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/file_facts.h"
#include "convert/file_tags.h"
#include "media/track_choice.h"
#include "source/track_list.h"

namespace app {

// What one row of the list asks of its file over the settings: which sound
// track and subtitles, and what the file says about itself. Plain data.
struct RowChoice {
    media::TrackChoice tracks;
    engine::FactEdits facts;
    bool operator==(const RowChoice&) const = default;
};

// What is known of a file: its streams and the subtitle files beside it,
// and the tags it carries.
struct FileListing {
    std::optional<source::TrackList> tracks;  // none: the file cannot be read as media
    std::string failure;                      // why, when it cannot
    engine::SourceTags tags;
};
FileListing ListFile(const std::string& inputPath);

// The stream at container index `index` among `streams`; null when none is.
const source::StreamFacts* StreamAt(const std::vector<source::StreamFacts>& streams, int32_t index);

// The sound stream a conversion of the file takes by the preferences and
// `soundTrack` (0: by the preferences; N: the N-th); null when the file has
// no sound, or no N-th sound track.
const source::StreamFacts* ChosenSound(const source::TrackList& tracks, const media::TrackPreferences& preferences,
                                       int32_t soundTrack);

// "Sound: track 2 (eng, ac3, 6 channels)" and "Subtitles: file film.srt",
// "Subtitles: track 1 (fre)", "Subtitles: none", ... for a file that can be
// read; nothing for one that cannot.
std::vector<std::string> TrackLines(const FileListing& listing, const media::TrackPreferences& preferences,
                                    const media::TrackChoice& choice);

// "Title: Northern Lights – S02E05 – The Storm", or "Title: none (no
// tags)" when the file is to carry nothing about itself. `inputPath` gives
// the name the facts fall back on.
std::string TitleLine(const FileListing& listing, const std::string& inputPath, const engine::FactEdits& edits);

}  // namespace app
