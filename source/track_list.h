// The sound streams, subtitle streams and subtitle files of an input, as
// the choice of tracks sees them and a list of them shows them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/disc_title.h"
#include "media/result.h"

struct AVFormatContext;

namespace source {

// One sound or subtitle stream of a file.
struct StreamFacts {
    int32_t number = 0;     // among the file's streams of its kind, from 1
    int32_t index = 0;      // the container's stream index
    std::string language;   // canonical ISO 639-2 code (media::LanguageOfTag); empty when untagged or unknown
    std::string codec;      // the codec's short name: "aac", "subrip", "hdmv_pgs_subtitle"
    int32_t channels = 0;   // sound only
    std::string title;      // the title tag; empty when none
    bool isDefault = false; // marked default
    bool forced = false;    // marked forced
    bool bitmap = false;    // subtitles drawn as pictures (PGS, VobSub, DVB), not text
    bool decodable = false; // a decoder for it is at hand

    bool operator==(const StreamFacts&) const = default;
};

// A subtitle file beside an input, named after it: "film.srt",
// "film.eng.srt", "film.en.forced.ass".
struct SidecarFile {
    std::string path;
    std::string language;  // canonical ISO 639-2 code of its name's tag; empty when none
    bool forced = false;   // its name says "forced"

    bool operator==(const SidecarFile&) const = default;
};

struct TrackList {
    std::vector<StreamFacts> sound;
    std::vector<StreamFacts> subtitles;
    std::vector<SidecarFile> sidecars;

    bool operator==(const TrackList&) const = default;
};

// The sound and subtitle streams of an opened input (its stream
// information found), in the container's order. For a disc's title, in the
// order of the disc's tables, with their languages and channels (a program
// stream tells neither); streams the tables leave out come after them.
TrackList StreamsOf(const AVFormatContext& input, const media::DiscTitle* title = nullptr);

// The subtitle files beside `inputPath` named after it (see SidecarFile),
// in name order. Extensions: .srt, .ass, .ssa, .vtt, any letter case.
std::vector<SidecarFile> SidecarFilesOf(const std::string& inputPath);

// Everything of an input file a list of its tracks shows: its streams and
// the subtitle files beside it; the failure when the file cannot be opened
// as media. With `title`, those of that title of the disc at `inputPath`
// (no subtitle files).
media::ResultOr<TrackList> ListTracks(const std::string& inputPath,
                                      std::shared_ptr<const media::DiscTitle> title = nullptr);

}  // namespace source
