/*
 * Overwrites one stream's packet payloads in place. ffprobe gives each packet's size and file
 * position, and the ffmpeg tool copies the stream's payloads out back to back. Each payload is
 * then searched for near its position in the file's bytes and filled. The file is written back
 * only after every packet has been found, so a failure leaves it unchanged.
 */
#include "tests/support/damaged_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// A packet is looked for this far past where ffprobe puts it: the
// container's own header of the block comes first.
constexpr size_t kHeaderRoom = 64;

struct Packet {
    size_t position = 0;
    size_t size = 0;
};

// "size,pos" lines of ffprobe, in the stream's order.
std::vector<Packet> PacketsOf(const fs::path& file, const std::string& stream) {
    std::string text;
    if (RunProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "packet=size,pos", "-of",
                    "csv=p=0", file.string()},
                   &text) != 0)
        return {};
    std::vector<Packet> packets;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Packet p;
        char comma = 0;
        std::istringstream fields(line);
        // A line is kept only when both numbers and the comma between them parse; any other line
        // is skipped.
        if (fields >> p.size >> comma >> p.position && comma == ',') packets.push_back(p);
    }
    return packets;
}

}  // namespace

bool DamagePackets(const fs::path& file, const std::string& stream, uint8_t fill) {
    const std::vector<Packet> packets = PacketsOf(file, stream);
    // The payloads go to a sibling file named after the input with .payloads added, and it is
    // removed right after it is read.
    const fs::path payloads = fs::path(file).concat(".payloads");
    const int copied = RunProgram({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-map", "0:" + stream, "-c",
                                   "copy", "-f", "data", payloads.string()});
    // If the copy failed, the payload data is empty, so the first packet with a non-zero size
    // fails the bounds check below.
    std::string data = copied == 0 ? ReadFile(payloads) : std::string();
    fs::remove(payloads);
    EXPECT_FALSE(packets.empty()) << "no packets of " << stream << " in " << file;
    if (packets.empty()) return false;

    std::string bytes = ReadFile(file);
    size_t offset = 0;
    for (const Packet& p : packets) {
        // Payloads lie back to back in packet order, so offset walks through data in step with the
        // packets.
        if (offset + p.size > data.size()) {
            ADD_FAILURE() << "the packets of " << stream << " hold fewer bytes than ffprobe says";
            return false;
        }
        const std::string payload = data.substr(offset, p.size);
        offset += p.size;
        // Example: a 100-byte packet at 5000 is searched for from 5000 up to just before 5164, or
        // up to the file's end if that is nearer.
        const size_t end = std::min(bytes.size(), p.position + p.size + kHeaderRoom);
        // find starts at the packet's position, so an identical payload earlier in the file is
        // never matched.
        const size_t at = std::string_view(bytes).substr(0, end).find(payload, p.position);
        if (at == std::string::npos) {
            ADD_FAILURE() << "a packet of " << stream << " is not at " << p.position << " in " << file;
            return false;
        }
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), p.size, static_cast<char>(fill));
    }
    WriteFile(file, bytes);
    return true;
}

}  // namespace testing_support
