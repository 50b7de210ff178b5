// A DVD's titles read from its tables (VIDEO_TS.IFO and each title set's
// VTS_xx_0.IFO, or their .BUP copies when damaged), each with a reader of
// its own over its cells.
#pragma once

#include <string>
#include <vector>

#include "media/disc_title.h"
#include "media/result.h"

namespace disc {

// What a disc that cannot be read because of its encryption says.
inline constexpr const char* kEncrypted = "the disc is encrypted and cannot be read";

// Every title of the DVD at `root` (a folder holding VIDEO_TS, or an
// image), in the disc's order; the failure when its tables cannot be read.
media::ResultOr<std::vector<media::DiscTitle>> ReadDvdTitles(const std::string& root);

// The volume label of a DVD image; empty when it has none.
std::string DvdVolumeLabel(const std::string& root);

// Whether a run of 2048-byte sectors of a program stream holds a
// scrambled packet (its PES header says so).
bool HoldsScrambledPacket(const unsigned char* sectors, size_t count);

}  // namespace disc
