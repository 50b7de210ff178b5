// The sample tables of one track, in the order the sample table box holds
// them after the sample description.
#pragma once

#include "mp4/output_stream.h"
#include "mp4/tracks.h"

namespace mp4 {

void SttsBox(Mp4OutputStream& out, const Mp4Track& track);
// Written only for video tracks with at least one non-key sample.
void StssBox(Mp4OutputStream& out, const Mp4Track& track);
void StscBox(Mp4OutputStream& out, const Mp4Track& track);
void StszBox(Mp4OutputStream& out, const Mp4Track& track);
// "stco", or "co64" when the box itself starts beyond 32-bit offsets.
void StcoBox(Mp4OutputStream& out, const Mp4Track& track);

}  // namespace mp4
