// Records of the MP4 writer: the layout, the tracks with their sample
// records, and the movie that holds them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/video_codec.h"
#include "mp4/movie_tags.h"

namespace mp4 {

enum class Mp4Layout : int32_t { Ipod = 0, Psp = 1 };

using Mp4VideoCodec = media::VideoCodec;

enum class TrackKind : int32_t { None = 0, Video, Audio };

// Seconds from 1904-01-01 to 1970-01-01: the fixed creation time.
inline constexpr uint64_t kCreationTime = 2082844800;
inline constexpr uint32_t kMovieTimeScale = 1000;
// Sample records grow in steps of this many.
inline constexpr int32_t kSampleRecordStep = 16384;

struct SampleRecord {
    uint32_t size = 0;
    int64_t position = 0;          // file offset of the first byte
    uint32_t samplesInChunk = 1;
    uint8_t key = 0;               // video only
    uint32_t entries = 1;
    int64_t compositionOffset = 0; // video only, always 0
};

struct Mp4Track {
    Mp4Layout layout = Mp4Layout::Ipod;
    int32_t sampleCount = 0;
    int32_t timeScale = 0;          // set at finish
    uint32_t creationTime = 0;      // set at finish
    int64_t duration = 0;           // in timeScale units, set at finish
    int32_t timedSampleCount = 0;
    int32_t sampleDuration = 0;     // set at finish
    int32_t keySampleCount = 0;
    uint16_t language = 0;
    uint32_t trackId = 0;           // set at finish
    char sampleEntryCode[5] = {};   // "avc1", "mp4v", "mp4a"; set by WriteHeader
    TrackKind kind = TrackKind::None;
    int32_t width = 0;
    int32_t height = 0;
    Mp4VideoCodec videoCodec = Mp4VideoCodec::H264;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t samplesPerFrame = 0;
    int32_t frameRateDen = 0;
    int32_t frameRateNum = 0;
    int32_t bitrate = 0;            // kbit/s
    std::vector<uint8_t> decoderConfig;
    int64_t clock = 0;              // decode time of the next accepted packet
    std::vector<SampleRecord> samples;
    // The part of the media that is presented, in the track's time base:
    // from `editMediaTime` for `editLength` units (-1: to the end). An
    // encoder's start-up delay is skipped this way.
    int64_t editMediaTime = 0;
    int64_t editLength = -1;

    // Units per second of the track's decode times.
    int64_t TimeBase() const { return kind == TrackKind::Video ? frameRateNum : sampleRate; }
    bool HasEdit() const { return editLength >= 0; }
};

struct Mp4Movie {
    Mp4Layout layout = Mp4Layout::Ipod;
    uint64_t creationTime = kCreationTime;
    int32_t trackCount = 0;
    int64_t mediaDataPosition = 0;  // file position of the media data size field
    int64_t mediaDataSize = 0;      // sum of all sample sizes
    uint32_t timeScale = 0;
    std::array<Mp4Track, 2> tracks;
    std::optional<MovieTags> tags;  // written after the tracks
};

// A track's duration in movie time units (1/1000 s), rounded up.
int64_t MovieDuration(const Mp4Track& track);
// The duration the track is presented for, in movie time units (rounded
// up): its edit's length, within the media after the edit's start, or the
// whole media's duration when it has no edit.
int64_t PresentedDuration(const Mp4Track& track);

}  // namespace mp4
