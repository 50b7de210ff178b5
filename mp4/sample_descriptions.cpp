/*
 * Writes a track's sample description box: one sample entry, visual for video and "mp4a" for
 * audio, with the codec configuration boxes nested inside it. Boxes whose size depends on their
 * contents use BeginBox and FinishBox, and fixed-size ones write their size directly. The "esds"
 * box computes its descriptor sizes before writing anything, since each descriptor states its
 * length ahead of its body, in the 7-bit groups that DescriptorSizeBytes and PutDescriptorSize
 * produce.
 */
#include "mp4/sample_descriptions.h"

#include <cstring>

#include "mp4/avc_config.h"

namespace mp4 {

int32_t DescriptorSizeBytes(uint32_t size) {
    int32_t groups = 1;
    while (groups < 5 && (size >> (7 * groups)) != 0) ++groups;
    return groups;
}

void PutDescriptorSize(Mp4OutputStream& out, uint32_t size) {
    for (int32_t group = DescriptorSizeBytes(size) - 1; group >= 0; --group)
        out.PutByte(((size >> (7 * group)) & 0x7F) | (group > 0 ? 0x80 : 0));
}

void StsdBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "stsd");
    // Version and flags 0, then an entry count of 1 for the single sample entry.
    out.PutBe32(0);
    out.PutBe32(1);
    if (track.kind == TrackKind::Video)
        VisualSampleEntry(out, track);
    else
        Mp4aBox(out, track);
    out.FinishBox(start);
}

void VisualSampleEntry(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, track.sampleEntryCode);
    // With the 16-bit 0 after it, these are the six reserved bytes before the data reference
    // index.
    out.PutBe32(0);
    out.PutBe16(0);
    out.PutBe16(1);  // data reference index
    out.PutBe16(0);  // version
    out.PutBe16(0);  // revision
    out.PutTag("QZR ");
    out.PutBe32(512);  // temporal quality
    out.PutBe32(512);  // spatial quality
    out.PutBe16(static_cast<uint32_t>(track.width));
    out.PutBe16(static_cast<uint32_t>(track.height));
    out.PutBe32(0x00480000);
    out.PutBe32(0x00480000);
    out.PutBe32(0);  // data size
    out.PutBe16(1);  // frame count
    // A length byte, then the name's characters without a terminator.
    out.PutByte(static_cast<uint32_t>(std::strlen(kCompressorName)));
    out.PutTag(kCompressorName);
    out.PutBe16(0x0018);  // depth
    out.PutBe16(0xFFFF);  // colour table
    // H.264 carries its configuration record in "avcC"; any other video codec uses an "esds" box.
    if (track.videoCodec == Mp4VideoCodec::H264) {
        AvcCBox(out, track);
        if (track.layout == Mp4Layout::Ipod) IpodAvcUuidBox(out);
    } else {
        EsdsBox(out, track);
    }
    ColrBox(out);
    out.PutBe32(0);  // ends the list of extension boxes
    out.FinishBox(start);
}

void Mp4aBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "mp4a");
    out.PutBe32(0);
    out.PutBe16(0);
    out.PutBe16(1);  // data reference index
    out.PutBe16(0);  // version
    out.PutBe16(0);  // revision
    out.PutBe32(0);  // vendor
    out.PutBe16(static_cast<uint32_t>(track.channels));
    out.PutBe16(16);      // sample size
    out.PutBe16(0xFFFE);  // compression identifier
    out.PutBe16(0);       // packet size
    // The rate sits in the upper 16 bits of a fixed-point field whose fraction is the 0 that
    // follows.
    out.PutBe16(static_cast<uint32_t>(track.sampleRate));
    out.PutBe16(0);
    EsdsBox(out, track);
    out.FinishBox(start);
}

void AvcCBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "avcC");
    // The record is built from the track's decoderConfig bytes and copied in after the box header.
    std::vector<uint8_t> record = AvcDecoderConfigurationRecord(track.decoderConfig);
    out.PutBytes(record.data(), static_cast<int64_t>(record.size()));
    out.FinishBox(start);
}

void IpodAvcUuidBox(Mp4OutputStream& out) {
    static constexpr uint8_t kIdentifier[16] = {0x6b, 0x68, 0x40, 0xf2, 0x5f, 0x24, 0x4f, 0xc5,
                                                0xba, 0x39, 0xa5, 0x1b, 0xcf, 0x03, 0x23, 0xf3};
    // 28 bytes: 8 of header, the 16-byte identifier and the trailing 32-bit 0.
    out.PutBe32(28);
    out.PutTag("uuid");
    out.PutBytes(kIdentifier, sizeof kIdentifier);
    out.PutBe32(0);
}

void EsdsBox(Mp4OutputStream& out, const Mp4Track& track) {
    const bool audio = track.kind == TrackKind::Audio;
    const uint32_t length = static_cast<uint32_t>(track.decoderConfig.size());
    // The decoder-specific descriptor: its tag, its size groups and the configuration bytes; 0
    // when there is no configuration, so the descriptor is left out.
    const uint32_t specific = length > 0 ? length + 1 + static_cast<uint32_t>(DescriptorSizeBytes(length)) : 0;
    // 13 bytes of body: two type bytes, a 24-bit buffer size and two 32-bit bit rates. With a
    // 2-byte configuration, specific is 2 + 1 + 1 = 4 and decoderConfig is 17.
    const uint32_t decoderConfig = 13 + specific;
    const uint32_t esDescriptor =
        3 + (decoderConfig + 1 + static_cast<uint32_t>(DescriptorSizeBytes(decoderConfig))) + 3;
    // bitrate is in kbit/s, while both rate fields take bits per second.
    const uint32_t bitsPerSecond = static_cast<uint32_t>(track.bitrate) * 1000u;

    int64_t start = BeginBox(out, "esds");
    out.PutBe32(0);
    out.PutByte(0x03);  // ES descriptor
    PutDescriptorSize(out, esDescriptor);
    out.PutBe16(track.trackId);
    out.PutByte(0);
    out.PutByte(0x04);  // decoder configuration descriptor
    PutDescriptorSize(out, decoderConfig);
    // The object type and the stream-type byte are the only body fields that differ between audio
    // and video.
    out.PutByte(audio ? 0x40 : 0x20);
    out.PutByte(audio ? 0x15 : 0x11);
    out.PutByte(0);  // buffer size, 24 bits
    out.PutBe16(0);
    out.PutBe32(bitsPerSecond);  // maximum
    out.PutBe32(bitsPerSecond);  // average
    if (length > 0) {
        out.PutByte(0x05);  // decoder-specific descriptor
        PutDescriptorSize(out, length);
        out.PutBytes(track.decoderConfig.data(), length);
    }
    out.PutByte(0x06);  // SL configuration descriptor
    PutDescriptorSize(out, 1);
    out.PutByte(0x02);
    out.FinishBox(start);
}

void ColrBox(Mp4OutputStream& out) {
    // 18 bytes: 8 of header, "nclc" and three 16-bit values.
    out.PutBe32(18);
    out.PutTag("colr");
    out.PutTag("nclc");
    out.PutBe16(6);  // primaries
    out.PutBe16(1);  // transfer function
    out.PutBe16(6);  // matrix
}

}  // namespace mp4
