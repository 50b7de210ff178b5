// A track of a media file damaged inside its container: every packet of
// the stream keeps its place, size and time, and its bytes are overwritten,
// so the file still lists the track and a reader reads its packets, but no
// decoder makes anything of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

// Overwrites the payload of each packet of `stream` (an ffprobe stream
// specifier: "a:0") in `file` with `fill`. The packets are found through
// ffprobe (their positions and sizes) and the ffmpeg tool (their bytes).
// Fails the current test (and returns false) when a packet is not where
// ffprobe puts it.
bool DamagePackets(const std::filesystem::path& file, const std::string& stream, uint8_t fill = 0x5A);

}  // namespace testing_support
