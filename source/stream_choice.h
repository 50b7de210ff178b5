// Which sound stream and which subtitles a conversion uses, by the user's
// preferences and what was chosen for the file. Pure functions on the
// file's track list.
//
// Sound: the N-th sound stream when one was chosen; otherwise the first
// preferred language that some sound stream is tagged with (among several
// such streams the one marked default, then the first); without a match the
// stream marked default; then the first.
//
// Subtitles, when they are to be burnt in: a subtitle file beside the input
// tagged with a preferred language, then one without a language tag; then
// the embedded stream of the first preferred language (default, then first);
// then any other subtitle file; then the embedded stream marked default;
// then the first. Forced only: the same order over files whose name says
// "forced" and streams marked forced; without one, the forced pictures of a
// picture-subtitle stream (by the preferred languages and the sound's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/track_choice.h"
#include "source/track_list.h"

namespace source {

// What is asked of the sound: preferred languages (ISO 639-2 codes, in
// order), or a stream by its number among the sound streams (from 1; 0: by
// the languages).
struct SoundRequest {
    std::vector<std::string> languages;
    int32_t track = 0;
};

struct SoundPick {
    // Container indices of the sound streams to try, the chosen one first:
    // the others (in the file's order) stand in when it cannot be decoded,
    // unless it was chosen by number.
    std::vector<int32_t> order;
    bool byNumber = false;
    // The file has no sound stream of the number asked for:
    // "no sound track 3 (the file has 2)". Empty otherwise.
    std::string refusal;
};

SoundPick ChooseSound(const std::vector<StreamFacts>& sound, const SoundRequest& request);

// The sound streams at the container indices `indices`, by their numbers
// among `sound`: "track 1", "tracks 1 and 3", "tracks 1, 2 and 3".
std::string TrackNumbers(const std::vector<StreamFacts>& sound, const std::vector<int32_t>& indices);

// What a conversion says when sound streams could not be decoded
// (`undecodable`, container indices, the chosen one first) and the stream
// at `used` stood in: "sound: track 2 (jpn) in place of track 1, which
// could not be decoded"; with none in use (-1): "without sound: track 1
// could not be decoded". Empty when nothing failed to decode.
std::string UndecodableSoundText(const std::vector<StreamFacts>& sound, const std::vector<int32_t>& undecodable,
                                 int32_t used);

struct SubtitlePick {
    enum class Kind { None, Stream, File };
    Kind kind = Kind::None;
    int32_t streamIndex = -1;  // Stream: the container's stream index
    bool bitmap = false;       // Stream: pictures rather than text
    std::string file;          // File: its path
    bool forcedOnly = false;   // only the pictures marked forced are shown
    // Why what was chosen for the file cannot be had, in words for the
    // user ("no subtitle track 4 (the file has 2)"); the file then has none.
    std::string refusal;
};

// `soundLanguage`: the language of the sound stream in use (forced
// subtitles go with it); empty when unknown.
SubtitlePick ChooseSubtitles(const TrackList& tracks, const media::TrackRequest& request,
                             const std::string& soundLanguage);

}  // namespace source
