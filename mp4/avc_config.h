// H.264 parameter sets for the "avcC" box: conversion of byte-stream NAL
// units (start codes) to 4-byte length-prefixed units, and the
// decoder configuration record built from them. Safe on any input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mp4 {

// Each NAL unit found after a 00 00 01 start code (a 00 00 00 01 start code
// is not part of the unit before it), written as a 32-bit big-endian length
// and its bytes. Bytes before the first start code and empty units are
// dropped.
std::vector<uint8_t> ByteStreamToLengthPrefixed(std::span<const uint8_t> data);

struct ParameterSets {
    std::span<const uint8_t> sps;  // the last unit of type 7, header byte included
    std::span<const uint8_t> pps;  // the last unit of type 8
};

// Scans length-prefixed units; a length that runs past the end stops the scan.
ParameterSets FindParameterSets(std::span<const uint8_t> lengthPrefixed);

// The contents of the "avcC" box for an encoder's header bytes (byte stream
// starting with 00 00 00 01, or already length-prefixed). Empty when the
// bytes are 6 or fewer or lack a usable sequence or picture parameter set.
std::vector<uint8_t> AvcDecoderConfigurationRecord(std::span<const uint8_t> config);

}  // namespace mp4
