// The sample description box of a track and the sample entries in it.
#pragma once

#include <cstdint>

#include "mp4/output_stream.h"
#include "mp4/tracks.h"

namespace mp4 {

inline constexpr char kCompressorName[] = "Brintavess iPod Video Converter";

void StsdBox(Mp4OutputStream& out, const Mp4Track& track);
// "avc1" or "mp4v", after the track's sample entry code.
void VisualSampleEntry(Mp4OutputStream& out, const Mp4Track& track);
void Mp4aBox(Mp4OutputStream& out, const Mp4Track& track);
void AvcCBox(Mp4OutputStream& out, const Mp4Track& track);
// The 28-byte "uuid" box that iPods on later firmware need after "avcC" to
// play H.264: its identifier and a 32-bit 0.
void IpodAvcUuidBox(Mp4OutputStream& out);
void EsdsBox(Mp4OutputStream& out, const Mp4Track& track);
void ColrBox(Mp4OutputStream& out);

// Number of 7-bit groups a descriptor size needs.
int32_t DescriptorSizeBytes(uint32_t size);
// A descriptor size in its fewest 7-bit groups, most significant first.
void PutDescriptorSize(Mp4OutputStream& out, uint32_t size);

}  // namespace mp4
