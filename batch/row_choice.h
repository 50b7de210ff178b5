// What the user chose for one row over the batch's settings, kept as the
// row's options (and so in the saved list): which sound track and
// subtitles its file uses, and what it says of itself (title, show, season,
// episode, or no tags at all). A row without such options uses the
// settings and what its file tells.
#pragma once

#include "batch/file_list_entry.h"
#include "convert/file_facts.h"
#include "media/track_choice.h"

namespace engine {

media::TrackChoice TracksOf(const FileListEntry& row);
void SetTracks(FileListEntry& row, const media::TrackChoice& tracks);

FactEdits FactsOf(const FileListEntry& row);
void SetFacts(FileListEntry& row, const FactEdits& facts);

}  // namespace engine
