// The boxes around the samples: the file head, the media data header and
// its size patch, and the movie box with its tracks.
#pragma once

#include "mp4/output_stream.h"
#include "mp4/tracks.h"

namespace mp4 {

// The stored stream parameters the PSP profile box describes.
struct ProfileValues {
    Mp4VideoCodec videoCodec = Mp4VideoCodec::H264;
    int32_t videoBitrate = 0;  // kbit/s
    int32_t audioBitrate = 0;  // kbit/s
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRateDen = 0;  // > 0
    int32_t frameRateNum = 0;
};

// File head.
void FtypBox(Mp4OutputStream& out, Mp4Layout layout);
void ProfBox(Mp4OutputStream& out, const ProfileValues& values);
void WideBox(Mp4OutputStream& out);
// Writes the 32-bit 0 and "mdat"; returns the position of that size field.
int64_t MdatHeader(Mp4OutputStream& out);
// Patches the media data size: the 32-bit header when it fits, otherwise a
// 16-byte large-size header that starts at the "wide" box before it.
void PatchMdatSize(Mp4OutputStream& out, int64_t mediaDataPosition, int64_t mediaDataSize);

// Movie box and its tree; tracks without samples are left out, the tags
// (when set) follow the tracks. Durations
// in "mvhd" and "tkhd" are the presented ones (after the tracks' edits).
void MoovBox(Mp4OutputStream& out, const Mp4Movie& movie);
void MvhdBox(Mp4OutputStream& out, const Mp4Movie& movie);
void TrakBox(Mp4OutputStream& out, const Mp4Track& track);
void TkhdBox(Mp4OutputStream& out, const Mp4Track& track);
// One edit: the track's presented duration, from its edit's media time.
void EdtsBox(Mp4OutputStream& out, const Mp4Track& track);
void MdiaBox(Mp4OutputStream& out, const Mp4Track& track);
void MdhdBox(Mp4OutputStream& out, const Mp4Track& track);
void HdlrBox(Mp4OutputStream& out, const Mp4Track& track);
void MinfBox(Mp4OutputStream& out, const Mp4Track& track);
void VmhdBox(Mp4OutputStream& out);
void SmhdBox(Mp4OutputStream& out);
void DinfBox(Mp4OutputStream& out);
void StblBox(Mp4OutputStream& out, const Mp4Track& track);
void UsmtBox(Mp4OutputStream& out);

// Video rate the profile box declares: the video bitrate, capped so that
// video and audio together stay within 800 kbit/s.
int32_t ProfileVideoRate(int32_t videoBitrate, int32_t audioBitrate);

}  // namespace mp4
