// The two-pass statistics file, checked before an encoder library gets it:
// xvidcore silently drops a rate control that cannot open its file, and
// x264 leaks part of an encoder it fails to open.
#pragma once

#include <cstdint>
#include <string>

#include "media/result.h"

namespace codec {

// Well when the pass `passMode` can use `path`: 0 needs no file, 1 must be
// able to create it (an empty file is left there), 2 and above must be able
// to read it.
media::Result StatsFileUsable(const std::string& path, int32_t passMode);

}  // namespace codec
