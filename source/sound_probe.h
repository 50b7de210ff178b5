// Whether a file's sound streams give sound at all: a stream whose codec is
// known may still hold nothing its decoder takes (a damaged track). The
// first packets of each stream asked about are decoded, on a reading of
// the file of its own, before the conversion settles on one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace source {

// The packets of one stream that are decoded to judge it.
inline constexpr int32_t kProbePackets = 32;
// The most of the file that is read for it: a stream that has not given
// its packets by then is not judged.
inline constexpr int64_t kProbeBytes = int64_t{32} << 20;

// For each of `indices` (the container's stream indices of sound streams)
// whether it decodes: at least half of its first kProbePackets packets (of
// all it has, when fewer) give sound. A stream that cannot be judged (no
// packet within kProbeBytes, a file that cannot be read again) counts as
// decoding.
std::vector<bool> SoundDecodes(const std::string& path, const std::vector<int32_t>& indices);

}  // namespace source
