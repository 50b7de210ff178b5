// What a disc added to the list becomes: a row per chosen title, each
// naming its title (the row's "disctitle" option), its output named after
// the disc ("Movie Name.mp4", or "Movie Name - Title 2.mp4" when more than
// one of its titles is converted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/file_list_entry.h"
#include "convert/file_facts.h"
#include "disc/disc.h"
#include "disc/title_choice.h"

namespace engine {

// The disc's title a row converts; 0 for a row of a file.
int32_t DiscTitleOf(const FileListEntry& row);
void SetDiscTitle(FileListEntry& row, int32_t number);

// What the list shows of a title's row: "Movie Name - Title 2 (0:08)";
// empty for a row of a file.
std::string TitleRowText(const FileListEntry& row);

// The name a title's output and facts take (without extension).
std::string TitleRowName(const std::string& discName, int32_t number, bool several);

// What a series disc's name ("Harbour.Lights.S02.Disc1") says of its
// `rank`-th episode (from 1) among `count` on the disc: its show, its season
// and its number (the discs before it taken to hold as many); nothing when
// the name tells no season.
std::optional<FactEdits> DiscEpisodeFacts(std::string_view discName, int32_t rank, int32_t count);

// The rows of `disc`'s titles `numbers`, for the disc at `path`; as
// episodes, each with what the disc's name says of it.
std::vector<FileListEntry> TitleRows(const std::string& path, const disc::Disc& disc,
                                     const std::vector<int32_t>& numbers, bool episodes = false);

// The rows an input becomes: a disc its titles chosen by `selection`, any
// other path one row. A disc whose tables cannot be read gives one row,
// whose conversion fails saying so; the failure tells of a disc that lacks
// the titles asked for.
media::ResultOr<std::vector<FileListEntry>> InputRows(
    const std::string& path, const disc::TitleSelection& selection,
    const disc::TitleLimits& limits = disc::TitleLimitsOfEnvironment());

// The length of a title in words, "1:02:03" or "8:05".
std::string LengthText(int64_t ticks);

}  // namespace engine
