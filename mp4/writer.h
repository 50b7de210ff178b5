// The MP4 writer of one output file: two tracks at most, frames stamped by
// counting, interleaved by decode time, appended to the media data as they
// are released, and the movie box written at the end.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "media/result.h"
#include "mp4/output_file.h"
#include "mp4/output_stream.h"
#include "mp4/tracks.h"

namespace mp4 {

// One frame handed to the writer. The data is borrowed for the call.
struct Mp4Packet {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t trackIndex = 0;
    bool key = false;
    int64_t decodeTime = 0;  // filled by the writer
};

class Mp4Writer {
public:
    Mp4Writer() = default;
    ~Mp4Writer() { Close(); }
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Takes over the open file; Close closes it. EBADF when there is no file.
    media::Result Open(Mp4Layout layout, std::unique_ptr<OutputFile> file);
    // The new track's index; EINVAL when there is no room, the movie has a
    // track of the kind already or the header is written.
    media::ResultOr<int32_t> AddVideoTrack(Mp4VideoCodec videoCodec, int32_t bitrateKbps, int32_t width,
                                           int32_t height, int32_t frameRateDen, int32_t frameRateNum);
    media::ResultOr<int32_t> AddAudioTrack(int32_t bitrateKbps, int32_t sampleRate, int32_t channels,
                                           int32_t samplesPerFrame);
    // Keeps a copy of the encoder's header bytes for the track's sample entry.
    // EINVAL for no such track or no bytes where some are counted.
    media::Result SetDecoderConfig(int32_t trackIndex, const uint8_t* bytes, int32_t length);
    // Presents only `length` units of the track's media from `mediaTime`
    // (both in the track's time base: the sample rate for sound), through
    // an edit list; for an encoder's start-up delay and the padding of its
    // last frame. Before Finish; EINVAL for no such track or negative values.
    media::Result SetEdit(int32_t trackIndex, int64_t mediaTime, int64_t length);
    // What the movie says about itself, written into the movie box after
    // the tracks (movie_tags.h). Before Finish; without it the movie box
    // holds no tags. EINVAL when the writer is not open or has finished.
    media::Result SetTags(MovieTags tags);
    // The file head. EINVAL in the PSP layout without exactly two tracks, or
    // when a track's rates are not positive; the file is then unusable.
    // A failed write gives the system's error number and text.
    media::Result WriteHeader();
    // Well, or the first failure: a call out of turn or with a bad packet
    // (EINVAL, with no reason), an append that failed or the stream's error.
    media::Result WriteSample(const Mp4Packet& packet);
    media::Result WriteVideoFrame(const uint8_t* data, int32_t size, int32_t trackIndex, int32_t keyFlag);
    // Writes what is still queued and the movie box. Well, or the first
    // failure (then the movie box is not written) with the system's text;
    // EINVAL, with no reason, before the header is written.
    media::Result Finish();
    // Frees everything and closes the file.
    void Close();

    bool opened() const { return stream_ != nullptr; }

private:
    struct QueuedPacket {
        std::vector<uint8_t> payload;
        int32_t trackIndex = 0;
        bool key = false;
        int64_t decodeTime = 0;
    };

    bool AllTracksQueued() const;
    int32_t Place(const Mp4Packet& packet);
    int32_t ReleaseQueued();
    int32_t WriteQueuedAndTrailer();
    int32_t WriteHead();
    int32_t AppendSample(int32_t trackIndex, const uint8_t* data, int32_t size, bool key);
    int32_t WriteTrailer();
    Mp4Track* TrackAt(int32_t index);

    std::unique_ptr<Mp4OutputStream> stream_;
    std::unique_ptr<Mp4Movie> movie_;
    std::list<QueuedPacket> queue_;
    int32_t queuedPerTrack_[2] = {0, 0};
    int32_t videoTrackIndex_ = -1;
    int32_t audioTrackIndex_ = -1;
    bool headerWritten_ = false;
    std::optional<int32_t> finishResult_;
};

}  // namespace mp4
