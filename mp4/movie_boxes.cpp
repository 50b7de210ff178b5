/*
 * Writes the boxes of an MP4 file that surround the samples: the file type and PSP profile heads,
 * the media data header with its later size patch, and the movie box tree down to the sample
 * tables. Boxes of fixed size write their byte count literally, so each count must match the
 * fields that follow it; boxes of varying size are opened with BeginBox and closed with FinishBox
 * on the returned start. Each header picks version 0 with 32-bit times or version 1 with 64-bit
 * times from its duration, and the movie box visits only tracks that hold samples.
 */
#include "mp4/movie_boxes.h"

#include <algorithm>
#include <cstring>

#include "mp4/sample_descriptions.h"
#include "mp4/sample_tables.h"
#include "mp4/tag_boxes.h"

namespace mp4 {
namespace {

constexpr uint32_t kUuidTail[3] = {0x21D24FCE, 0xBB88695C, 0xFAC9C740};

// A "uuid" box type: the 16-byte extended type is the four-character tag followed by the three
// fixed words, 20 bytes in all with "uuid".
void PutUuidType(Mp4OutputStream& out, const char* tag) {
    out.PutTag("uuid");
    out.PutTag(tag);
    for (uint32_t word : kUuidTail) out.PutBe32(word);
}

// The unity transformation matrix: 1.0 in 16.16 fixed point on the diagonal and 1.0 in 2.30 for
// the last entry; 36 bytes.
void PutMatrix(Mp4OutputStream& out) {
    const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t value : matrix) out.PutBe32(value);
}

// The caller's `wide` must match the version and box size it already wrote: 8 bytes for version 1,
// 4 for version 0.
void PutTime(Mp4OutputStream& out, uint64_t value, bool wide) {
    if (wide)
        out.PutBe64(value);
    else
        out.PutBe32(static_cast<uint32_t>(value));
}

}  // namespace

int32_t ProfileVideoRate(int32_t videoBitrate, int32_t audioBitrate) {
    // Example: 768 and 128 kbit/s give min(768, 800 - 128) = 672.
    return std::min(videoBitrate, 800 - audioBitrate);
}

void FtypBox(Mp4OutputStream& out, Mp4Layout layout) {
    int64_t start = BeginBox(out, "ftyp");
    if (layout == Mp4Layout::Psp) {
        out.PutTag("MSNV");
        out.PutBe32(0x0100002C);
        for (const char* brand : {"MSNV", "isom", "mp42"}) out.PutTag(brand);
    } else {
        out.PutTag("M4V ");
        out.PutBe32(1);
        for (const char* brand : {"M4V ", "M4A ", "mp42", "isom"}) out.PutTag(brand);
    }
    out.FinishBox(start);
}

void ProfBox(Mp4OutputStream& out, const ProfileValues& v) {
    const uint32_t videoRate = static_cast<uint32_t>(ProfileVideoRate(v.videoBitrate, v.audioBitrate));
    // Frame rate in 16.16 fixed point; a zero denominator counts as 1. Example: 30000/1001 gives
    // 30000 × 65536 / 1001 = 1964115.
    const uint32_t frameRate =
        static_cast<uint32_t>(int64_t{v.frameRateNum} * 65536 / std::max(v.frameRateDen, 1));
    // 148 bytes: 32 for the uuid header, version word and sub-box count, then 20, 44 and 52 for
    // the three sub-boxes written below.
    out.PutBe32(148);
    PutUuidType(out, "PROF");
    out.PutBe32(0);
    out.PutBe32(3);  // sub-boxes

    out.PutBe32(20);
    out.PutTag("FPRF");
    for (int i = 0; i < 3; ++i) out.PutBe32(0);

    out.PutBe32(44);
    out.PutTag("APRF");
    out.PutBe32(0);
    out.PutBe32(2);  // track ID of the audio track
    out.PutTag("mp4a");
    out.PutBe32(0x0000020F);
    out.PutBe32(0);
    out.PutBe32(static_cast<uint32_t>(v.audioBitrate));
    out.PutBe32(static_cast<uint32_t>(v.audioBitrate));
    out.PutBe32(static_cast<uint32_t>(v.sampleRate));
    out.PutBe32(static_cast<uint32_t>(v.channels));

    out.PutBe32(52);
    out.PutTag("VPRF");
    out.PutBe32(0);
    out.PutBe32(1);  // track ID of the video track
    if (v.videoCodec == Mp4VideoCodec::H264) {
        out.PutTag("avc1");
        out.PutBe16(0x014D);
        out.PutBe16(0x0015);
    } else {
        out.PutTag("mp4v");
        out.PutBe16(0x0000);
        out.PutBe16(0x0103);
    }
    out.PutBe32(0);
    out.PutBe32(videoRate);
    out.PutBe32(videoRate);
    out.PutBe32(frameRate);
    out.PutBe32(frameRate);
    out.PutBe16(static_cast<uint32_t>(v.width));
    out.PutBe16(static_cast<uint32_t>(v.height));
    out.PutBe32(0x00010001);
}

void WideBox(Mp4OutputStream& out) {
    out.PutBe32(8);
    out.PutTag("wide");
}

int64_t MdatHeader(Mp4OutputStream& out) {
    int64_t position = out.Tell();
    // A zero size placeholder; PatchMdatSize fills it in once the length of the media data is
    // known.
    out.PutBe32(0);
    out.PutTag("mdat");
    return position;
}

void PatchMdatSize(Mp4OutputStream& out, int64_t mediaDataPosition, int64_t mediaDataSize) {
    // The 8-byte header counts in the 32-bit size: 1000 bytes of media give 1008.
    if (mediaDataSize + 8 <= 0xFFFFFFFFLL) {
        out.Seek(mediaDataPosition);
        out.PutBe32(static_cast<uint32_t>(mediaDataSize + 8));
    } else {
        // The large form needs 16 header bytes; it starts 8 bytes earlier, over the 8-byte "wide"
        // box written just before, so the media data does not move. Size field 1 announces the
        // 64-bit size after the type.
        out.Seek(mediaDataPosition - 8);
        out.PutBe32(1);
        out.PutTag("mdat");
        out.PutBe64(static_cast<uint64_t>(mediaDataSize + 16));
    }
    // The stream is left just past the patched header, not at the end of the file.
    out.Flush();
}

void MoovBox(Mp4OutputStream& out, const Mp4Movie& movie) {
    int64_t start = BeginBox(out, "moov");
    MvhdBox(out, movie);
    // Tracks without samples get no trak; MvhdBox skips them alike for the duration and the track
    // IDs.
    for (const Mp4Track& track : movie.tracks)
        if (track.sampleCount > 0) TrakBox(out, track);
    if (movie.tags && movie.layout == Mp4Layout::Ipod) UdtaBox(out, *movie.tags);
    if (movie.tags && movie.layout == Mp4Layout::Psp) UsmtTitleBox(out, *movie.tags);
    out.FinishBox(start);
}

void MvhdBox(Mp4OutputStream& out, const Mp4Movie& movie) {
    int64_t duration = 0;
    // Starts at 1, so the next track ID written is at least 2 even when no track has samples.
    uint32_t lastTrackId = 1;
    for (const Mp4Track& track : movie.tracks) {
        if (track.sampleCount == 0) continue;
        duration = std::max(duration, PresentedDuration(track));
        lastTrackId = std::max(lastTrackId, track.trackId);
    }
    // Version 1 when the duration does not fit 32 bits; the box grows by 12 bytes for its three
    // 64-bit times.
    const bool wide = duration >= 0xFFFFFFFFLL;
    out.PutBe32(wide ? 120 : 108);
    out.PutTag("mvhd");
    // The version sits in the top byte of the version/flags word.
    out.PutBe32(wide ? 0x01000000 : 0);
    PutTime(out, movie.creationTime, wide);  // creation
    PutTime(out, movie.creationTime, wide);  // modification
    out.PutBe32(kMovieTimeScale);
    PutTime(out, static_cast<uint64_t>(duration), wide);
    // Rate 1.0 in 16.16 and full volume 1.0 in 8.8.
    out.PutBe32(0x00010000);  // preferred rate
    out.PutBe16(0x0100);      // preferred volume
    out.PutBe16(0);
    out.PutBe32(0);
    out.PutBe32(0);
    PutMatrix(out);
    for (int i = 0; i < 6; ++i) out.PutBe32(0);
    out.PutBe32(lastTrackId + 1);
}

void TrakBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "trak");
    TkhdBox(out, track);
    // PSP tracks always get an edit list; the others only when HasEdit says so.
    if (track.layout == Mp4Layout::Psp || track.HasEdit()) EdtsBox(out, track);
    MdiaBox(out, track);
    if (track.layout == Mp4Layout::Psp) UsmtBox(out);
    out.FinishBox(start);
}

void TkhdBox(Mp4OutputStream& out, const Mp4Track& track) {
    const int64_t duration = PresentedDuration(track);
    // Version 1 here from 0x7FFFFFFF on, a lower bound than the one in MvhdBox; the box grows from
    // 92 to 104 bytes.
    const bool wide = duration >= 0x7FFFFFFF;
    const bool video = track.kind == TrackKind::Video;
    out.PutBe32(wide ? 104 : 92);
    out.PutTag("tkhd");
    out.PutBe32((wide ? 0x01000000u : 0u) | 0x00000Fu);
    PutTime(out, track.creationTime, wide);
    PutTime(out, track.creationTime, wide);
    out.PutBe32(track.trackId);
    out.PutBe32(0);
    PutTime(out, static_cast<uint64_t>(duration), wide);
    for (int i = 0; i < 3; ++i) out.PutBe32(0);
    // Sound tracks get volume 1.0 in 8.8; video gets 0.
    out.PutBe16(video ? 0 : 0x0100);  // volume
    out.PutBe16(0);
    PutMatrix(out);
    // Width and height in 16.16 fixed point, zero for sound.
    out.PutBe32(video ? static_cast<uint32_t>(track.width) << 16 : 0);
    out.PutBe32(video ? static_cast<uint32_t>(track.height) << 16 : 0);
}

void EdtsBox(Mp4OutputStream& out, const Mp4Track& track) {
    // 36 bytes: the 8-byte edts header around a 28-byte elst with one entry.
    out.PutBe32(36);
    out.PutTag("edts");
    out.PutBe32(28);
    out.PutTag("elst");
    out.PutBe32(0);
    out.PutBe32(1);
    out.PutBe32(static_cast<uint32_t>(PresentedDuration(track)));  // segment duration
    out.PutBe32(static_cast<uint32_t>(track.editMediaTime));       // media time
    // Rate 1.0 in 16.16: integer part 1, fraction 0.
    out.PutBe32(0x00010000);                                       // media rate
}

void MdiaBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "mdia");
    MdhdBox(out, track);
    HdlrBox(out, track);
    MinfBox(out, track);
    out.FinishBox(start);
}

void MdhdBox(Mp4OutputStream& out, const Mp4Track& track) {
    // Unlike tkhd, the media header carries the track's own duration in its own time scale, not
    // the presented one.
    const bool wide = track.duration >= 0x7FFFFFFF;
    out.PutBe32(wide ? 44 : 32);
    out.PutTag("mdhd");
    out.PutBe32(wide ? 0x01000000 : 0);
    PutTime(out, track.creationTime, wide);
    PutTime(out, track.creationTime, wide);
    out.PutBe32(static_cast<uint32_t>(track.timeScale));
    PutTime(out, static_cast<uint64_t>(track.duration), wide);
    out.PutBe16(track.language);
    out.PutBe16(0);
}

void HdlrBox(Mp4OutputStream& out, const Mp4Track& track) {
    const bool video = track.kind == TrackKind::Video;
    const char* name = video ? "VideoHandler" : "SoundHandler";
    int64_t start = BeginBox(out, "hdlr");
    out.PutBe32(0);
    out.PutBe32(0);
    out.PutTag(video ? "vide" : "soun");
    for (int i = 0; i < 3; ++i) out.PutBe32(0);
    // The name goes out as its length in one byte followed by its characters.
    out.PutByte(static_cast<uint32_t>(std::strlen(name)));
    out.PutTag(name);
    out.FinishBox(start);
}

void MinfBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "minf");
    // Video gets a vmhd, every other kind an smhd.
    if (track.kind == TrackKind::Video)
        VmhdBox(out);
    else
        SmhdBox(out);
    DinfBox(out);
    StblBox(out, track);
    out.FinishBox(start);
}

void VmhdBox(Mp4OutputStream& out) {
    out.PutBe32(20);
    out.PutTag("vmhd");
    // Flags 1, as vmhd requires; graphics mode and colour stay zero.
    out.PutBe32(0x00000001);
    out.PutBe32(0);
    out.PutBe32(0);
}

void SmhdBox(Mp4OutputStream& out) {
    out.PutBe32(16);
    out.PutTag("smhd");
    out.PutBe32(0);
    out.PutBe16(0);  // balance
    out.PutBe16(0);
}

void DinfBox(Mp4OutputStream& out) {
    int64_t start = BeginBox(out, "dinf");
    // One "url " entry whose flag 1 says the media is in this file, so no location follows.
    out.PutBe32(28);
    out.PutTag("dref");
    out.PutBe32(0);
    out.PutBe32(1);
    out.PutBe32(12);
    out.PutTag("url ");
    out.PutBe32(0x00000001);  // media in this file
    out.FinishBox(start);
}

void StblBox(Mp4OutputStream& out, const Mp4Track& track) {
    int64_t start = BeginBox(out, "stbl");
    StsdBox(out, track);
    SttsBox(out, track);
    StssBox(out, track);
    StscBox(out, track);
    StszBox(out, track);
    StcoBox(out, track);
    out.FinishBox(start);
}

void UsmtBox(Mp4OutputStream& out) {
    // 52 bytes: 24 for the uuid header and 28 for the MTDT box with its five words.
    out.PutBe32(52);
    PutUuidType(out, "USMT");
    out.PutBe32(28);
    out.PutTag("MTDT");
    for (uint32_t word : {0x00010012u, 0x0000000Au, 0x55C40000u, 0x00000001u, 0x00000000u}) out.PutBe32(word);
}

}  // namespace mp4
