/*
 * Converts H.264 NAL units from start-code form into 4-byte length-prefixed form, picks the last
 * sequence and picture parameter sets out of those units, and packs them into an avcC decoder
 * configuration record. AvcDecoderConfigurationRecord runs the other two in that order, converting
 * first only when the header bytes begin with 00 00 00 01.
 */
#include "mp4/avc_config.h"

namespace mp4 {
namespace {

// Index of the next 00 00 01 at or after `from`, or data.size().
size_t FindStartCode(std::span<const uint8_t> data, size_t from) {
    for (size_t i = from; i + 3 <= data.size(); ++i) {
        if (data[i + 2] > 1) {
            // A start code at i needs byte i+2 to be 1, and one at i+1 or i+2 needs it to be 0;
            // the loop's ++i then lands on i+3.
            i += 2;  // no start code can begin at i, i+1 or i+2
            continue;
        }
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    }
    return data.size();
}

void PutBe32(std::vector<uint8_t>& out, size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::vector<uint8_t> ByteStreamToLengthPrefixed(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(data.size() + 512);
    size_t code = FindStartCode(data, 0);
    while (code < data.size()) {
        size_t begin = code + 3;
        size_t next = FindStartCode(data, begin);
        size_t end = next;
        // Drops one zero before the next start code, the first byte of a 00 00 00 01. Example: 00
        // 00 00 01 67 AA 00 00 00 01 68 BB gives units 67 AA and 68 BB, each after a length of 2.
        if (next < data.size() && next > begin && data[next - 1] == 0) end = next - 1;
        if (end > begin) {
            PutBe32(out, end - begin);
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                       data.begin() + static_cast<std::ptrdiff_t>(end));
        }
        code = next;
    }
    return out;
}

ParameterSets FindParameterSets(std::span<const uint8_t> lengthPrefixed) {
    ParameterSets sets;
    size_t at = 0;
    while (lengthPrefixed.size() - at >= 4) {
        // Big-endian 32-bit length, the same form PutBe32 writes.
        size_t length = (size_t{lengthPrefixed[at]} << 24) | (size_t{lengthPrefixed[at + 1]} << 16) |
                        (size_t{lengthPrefixed[at + 2]} << 8) | size_t{lengthPrefixed[at + 3]};
        at += 4;
        if (length > lengthPrefixed.size() - at) break;
        std::span<const uint8_t> unit = lengthPrefixed.subspan(at, length);
        at += length;
        if (unit.empty()) continue;
        // The low five bits of the header byte are the NAL unit type; a later unit of a type
        // replaces an earlier one, and the spans point into the scanned bytes.
        if ((unit[0] & 0x1F) == 7) sets.sps = unit;
        if ((unit[0] & 0x1F) == 8) sets.pps = unit;
    }
    return sets;
}

std::vector<uint8_t> AvcDecoderConfigurationRecord(std::span<const uint8_t> config) {
    if (config.size() <= 6) return {};
    std::vector<uint8_t> converted;
    if (config[0] == 0 && config[1] == 0 && config[2] == 0 && config[3] == 1) {
        converted = ByteStreamToLengthPrefixed(config);
        // config now views `converted`, which lives to the end of the function, as long as the
        // spans in `sets` are used.
        config = converted;
    }
    ParameterSets sets = FindParameterSets(config);
    // sps[1..3] are read below, and each set's length must fit its 16-bit length field.
    if (sets.sps.size() < 4 || sets.pps.empty() || sets.sps.size() > 0xFFFF || sets.pps.size() > 0xFFFF)
        return {};
    // Version 1, then profile, compatibility and level copied from the SPS; 0xFF declares 4-byte
    // NAL lengths and 0xE1 one SPS.
    std::vector<uint8_t> record = {1, sets.sps[1], sets.sps[2], sets.sps[3], 0xFF, 0xE1};
    record.push_back(static_cast<uint8_t>(sets.sps.size() >> 8));
    record.push_back(static_cast<uint8_t>(sets.sps.size()));
    record.insert(record.end(), sets.sps.begin(), sets.sps.end());
    record.push_back(1);
    record.push_back(static_cast<uint8_t>(sets.pps.size() >> 8));
    record.push_back(static_cast<uint8_t>(sets.pps.size()));
    record.insert(record.end(), sets.pps.begin(), sets.pps.end());
    return record;
}

}  // namespace mp4
