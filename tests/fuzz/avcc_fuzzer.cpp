// Fuzzes the H.264 byte-stream to length-prefixed conversion and the
// decoder configuration built from parameter sets: any bytes must be safe,
// and the conversion must give well-formed length-prefixed units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "mp4/avc_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);
    std::vector<uint8_t> units = mp4::ByteStreamToLengthPrefixed(input);

    // Every unit's 4-byte length must stay inside the converted buffer.
    size_t pos = 0;
    while (pos < units.size()) {
        if (units.size() - pos < 4) std::abort();
        size_t length = (size_t{units[pos]} << 24) | (size_t{units[pos + 1]} << 16) |
                        (size_t{units[pos + 2]} << 8) | units[pos + 3];
        if (length > units.size() - pos - 4) std::abort();
        pos += 4 + length;
    }
    (void)mp4::FindParameterSets(units);
    (void)mp4::AvcDecoderConfigurationRecord(input);
    return 0;
}
