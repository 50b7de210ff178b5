/*
 * Drives the writing of one MP4 file in a fixed order: Open, then track setup with optional
 * decoder configurations, edits and tags, then WriteHeader, then samples, then Finish, with Close
 * dropping everything. WriteHeader writes the boxes ahead of the media data and leaves its size to
 * be patched, and samples follow straight after. Packets of the tracks wait in queue_ in
 * decode-time order and are written only once every track has one queued, so the media data is
 * interleaved by time. Finish drains the queue, patches the media data size and appends the movie
 * box. Internal steps return 0, -1 or -errno, which ResultOf turns into a media::Result.
 */
#include "mp4/writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "mp4/movie_boxes.h"

namespace mp4 {
namespace {

__extension__ typedef __int128 Wide;

// True when time a (in units of 1/baseA s) is strictly later than time b.
bool Later(int64_t a, int64_t baseA, int64_t b, int64_t baseB) {
    // Cross-multiplies instead of dividing, in 128 bits so no product overflows: 1001 at base
    // 30000 against 1024 at base 48000 compares 48048000 with 30720000, so a is later.
    return Wide{a} * baseB > Wide{b} * baseA;
}

// A call out of turn or with bad values: EINVAL with nothing to add.
media::Result Refused() { return media::Result::Failure(EINVAL, {}); }

// Inside the writer a step gives 0, -1 for a call out of turn, or -errno.
// As it leaves the writer: -1 refused, a system error number with its text.
media::Result ResultOf(int32_t result) {
    if (result == 0) return media::Result::Ok();
    if (result == -1) return Refused();
    // A step result of -28, for example, becomes a system failure with error number 28.
    return media::Result::SystemFailure(-result);
}

}  // namespace

Mp4Track* Mp4Writer::TrackAt(int32_t index) {
    // nullptr when nothing is open or the index names no added track.
    if (!movie_ || index < 0 || index >= movie_->trackCount) return nullptr;
    return &movie_->tracks[static_cast<size_t>(index)];
}

media::Result Mp4Writer::Open(Mp4Layout layout, std::unique_ptr<OutputFile> file) {
    // Any earlier file and queued state is dropped first, so a failed Open also leaves the writer
    // closed.
    Close();
    if (!file) return media::Result::Failure(EBADF, {});
    movie_ = std::make_unique<Mp4Movie>();
    movie_->layout = layout;
    stream_ = std::make_unique<Mp4OutputStream>(std::move(file));
    return media::Result::Ok();
}

media::ResultOr<int32_t> Mp4Writer::AddVideoTrack(Mp4VideoCodec videoCodec, int32_t bitrateKbps, int32_t width,
                                                  int32_t height, int32_t frameRateDen, int32_t frameRateNum) {
    // Only before the header, at most two tracks and one of each kind; the returned index is the
    // order the track was added.
    if (!movie_ || headerWritten_ || movie_->trackCount >= 2 || videoTrackIndex_ >= 0) return {Refused(), -1};
    int32_t index = movie_->trackCount++;
    Mp4Track& track = movie_->tracks[static_cast<size_t>(index)];
    track.layout = movie_->layout;
    track.kind = TrackKind::Video;
    track.videoCodec = videoCodec;
    track.bitrate = bitrateKbps;
    track.width = width;
    track.height = height;
    track.frameRateDen = frameRateDen;
    track.frameRateNum = frameRateNum;
    videoTrackIndex_ = index;
    return {media::Result::Ok(), index};
}

media::ResultOr<int32_t> Mp4Writer::AddAudioTrack(int32_t bitrateKbps, int32_t sampleRate, int32_t channels,
                                                  int32_t samplesPerFrame) {
    // The same limits as AddVideoTrack, applied to the audio slot.
    if (!movie_ || headerWritten_ || movie_->trackCount >= 2 || audioTrackIndex_ >= 0) return {Refused(), -1};
    int32_t index = movie_->trackCount++;
    Mp4Track& track = movie_->tracks[static_cast<size_t>(index)];
    track.layout = movie_->layout;
    track.kind = TrackKind::Audio;
    track.bitrate = bitrateKbps;
    track.sampleRate = sampleRate;
    track.channels = channels;
    track.samplesPerFrame = samplesPerFrame;
    audioTrackIndex_ = index;
    return {media::Result::Ok(), index};
}

media::Result Mp4Writer::SetDecoderConfig(int32_t trackIndex, const uint8_t* bytes, int32_t length) {
    Mp4Track* track = TrackAt(trackIndex);
    // Accepted at any time while open, even after the header; a length of 0 clears the
    // configuration, and the bytes are copied.
    if (!track || length < 0 || (length > 0 && bytes == nullptr)) return Refused();
    track->decoderConfig.assign(bytes, bytes + length);
    return media::Result::Ok();
}

media::Result Mp4Writer::SetEdit(int32_t trackIndex, int64_t mediaTime, int64_t length) {
    Mp4Track* track = TrackAt(trackIndex);
    // mediaTime must fit in 32 bits, and edits are refused once Finish has run.
    if (!track || finishResult_ || mediaTime < 0 || mediaTime > UINT32_MAX || length < 0) return Refused();
    track->editMediaTime = mediaTime;
    track->editLength = length;
    return media::Result::Ok();
}

media::Result Mp4Writer::SetTags(MovieTags tags) {
    if (!movie_ || finishResult_) return Refused();
    movie_->tags = std::move(tags);
    return media::Result::Ok();
}

media::Result Mp4Writer::WriteHeader() { return ResultOf(WriteHead()); }

int32_t Mp4Writer::WriteHead() {
    if (!stream_ || headerWritten_) return -1;
    Mp4OutputStream& out = *stream_;
    Mp4Movie& movie = *movie_;
    FtypBox(out, movie.layout);
    // The Psp layout needs exactly two tracks; since each kind is added at most once, both track
    // indices are then set for ProfBox below.
    if (movie.layout == Mp4Layout::Psp && movie.trackCount != 2) return -1;
    for (int32_t i = 0; i < movie.trackCount; ++i) {
        const Mp4Track& track = movie.tracks[static_cast<size_t>(i)];
        // These rates are the clock steps and time bases that Place and WriteTrailer rely on, so
        // none may be 0 or less.
        if (track.kind == TrackKind::Video && (track.frameRateNum <= 0 || track.frameRateDen <= 0)) return -1;
        if (track.kind == TrackKind::Audio && (track.sampleRate <= 0 || track.samplesPerFrame <= 0)) return -1;
    }
    if (movie.layout == Mp4Layout::Psp) {
        const Mp4Track& video = movie.tracks[static_cast<size_t>(videoTrackIndex_)];
        const Mp4Track& audio = movie.tracks[static_cast<size_t>(audioTrackIndex_)];
        ProfBox(out, ProfileValues{video.videoCodec, video.bitrate, audio.bitrate, audio.sampleRate,
                                   audio.channels, video.width, video.height, video.frameRateDen,
                                   video.frameRateNum});
    }
    for (int32_t i = 0; i < movie.trackCount; ++i) {
        Mp4Track& track = movie.tracks[static_cast<size_t>(i)];
        const char* code = track.kind == TrackKind::Audio               ? "mp4a"
                           : track.videoCodec == Mp4VideoCodec::H264 ? "avc1"
                                                                      : "mp4v";
        std::memcpy(track.sampleEntryCode, code, 5);
    }
    WideBox(out);
    // The position of the media data size field, patched in WriteTrailer once every sample is
    // known.
    movie.mediaDataPosition = MdatHeader(out);
    movie.creationTime = kCreationTime;
    out.Flush();
    // Decode times start at 0 for every track once the header is out.
    for (Mp4Track& track : movie.tracks) track.clock = 0;
    headerWritten_ = true;
    // Failures in the boxes above show up only here, through the stream's first error.
    return out.error();
}

bool Mp4Writer::AllTracksQueued() const {
    int32_t present = 0;
    // A track counts once it has at least one packet queued.
    for (int32_t count : queuedPerTrack_) present += count > 0 ? 1 : 0;
    // Only then can the head be released: each track's later packets come after its queued ones,
    // so nothing still to come is earlier than the head.
    return present == movie_->trackCount;
}

media::Result Mp4Writer::WriteSample(const Mp4Packet& packet) { return ResultOf(Place(packet)); }

// Stamps the packet and queues it in decode-time order, then writes what
// the queue may release: 0, -1 for a call out of turn or a bad packet, or
// the first failure (-errno).
int32_t Mp4Writer::Place(const Mp4Packet& packet) {
    if (!headerWritten_ || finishResult_) return -1;
    Mp4Track* track = TrackAt(packet.trackIndex);
    if (!track || packet.size < 0 || (packet.size > 0 && packet.data == nullptr)) return -1;
    // Empty audio packets are dropped without advancing the clock; an empty video packet still
    // takes a decode-time slot, though AppendSample records nothing for it.
    if (track->kind == TrackKind::Audio && packet.size == 0) return 0;
    if (stream_->error() != 0) return stream_->error();

    const int64_t decodeTime = track->clock;
    // Video steps by frameRateDen at base frameRateNum (1001 at 30000 is one frame of about
    // 1/29.97 s); audio steps by samplesPerFrame at base sampleRate.
    track->clock += track->kind == TrackKind::Video ? track->frameRateDen : track->samplesPerFrame;
    const int64_t base = track->TimeBase();

    // The packet goes after every queued packet that is not later than it.
    auto at = queue_.end();
    // Walks back past later packets only, so packets with equal times keep their arrival order.
    while (at != queue_.begin()) {
        auto before = std::prev(at);
        const int64_t beforeBase = movie_->tracks[static_cast<size_t>(before->trackIndex)].TimeBase();
        if (!Later(before->decodeTime, beforeBase, decodeTime, base)) break;
        at = before;
    }

    // At the head with every other track waiting: it would leave the queue
    // at once, so it is written straight from the caller's bytes.
    ++queuedPerTrack_[packet.trackIndex];
    const bool releasedAtOnce = at == queue_.begin() && AllTracksQueued();
    if (releasedAtOnce) {
        // Taken back at once: the packet never enters queue_, but counting it let AllTracksQueued
        // see its track as present.
        --queuedPerTrack_[packet.trackIndex];
        int32_t result = AppendSample(packet.trackIndex, packet.data, packet.size, packet.key);
        if (result < 0) return result;
        if (stream_->error() != 0) return stream_->error();
        // Writing this packet may let queued packets of the other tracks follow.
        return ReleaseQueued();
    }
    QueuedPacket queued;
    // The caller's bytes are copied because the packet may wait for the other tracks.
    queued.payload.assign(packet.data, packet.data + packet.size);
    queued.trackIndex = packet.trackIndex;
    queued.key = packet.key;
    queued.decodeTime = decodeTime;
    queue_.insert(at, std::move(queued));
    return ReleaseQueued();
}

media::Result Mp4Writer::WriteVideoFrame(const uint8_t* data, int32_t size, int32_t trackIndex, int32_t keyFlag) {
    Mp4Packet packet;
    packet.data = data;
    packet.size = size;
    packet.trackIndex = trackIndex;
    // Any nonzero keyFlag marks a key frame.
    packet.key = keyFlag != 0;
    return WriteSample(packet);
}

int32_t Mp4Writer::ReleaseQueued() {
    while (!queue_.empty() && AllTracksQueued()) {
        QueuedPacket& head = queue_.front();
        int32_t result = AppendSample(head.trackIndex, head.payload.data(),
                                      static_cast<int32_t>(head.payload.size()), head.key);
        if (result < 0) return result;
        // The count and queue change only after a successful append, so a failure leaves the head
        // queued.
        --queuedPerTrack_[head.trackIndex];
        queue_.pop_front();
        if (stream_->error() != 0) return stream_->error();
    }
    return 0;
}

int32_t Mp4Writer::AppendSample(int32_t trackIndex, const uint8_t* data, int32_t size, bool key) {
    // Empty samples leave no record and no bytes.
    if (size == 0) return 0;
    Mp4Track& track = movie_->tracks[static_cast<size_t>(trackIndex)];
    if (track.sampleCount % kSampleRecordStep == 0)
        track.samples.reserve(static_cast<size_t>(track.sampleCount) + kSampleRecordStep);
    SampleRecord record;
    record.size = static_cast<uint32_t>(size);
    // Tell flushes, so this is the file offset of the sample's first byte, which StcoBox later
    // writes as the chunk offset.
    record.position = stream_->Tell();
    if (track.kind == TrackKind::Video) {
        record.key = key ? 1 : 0;
        if (key) ++track.keySampleCount;
    }
    track.samples.push_back(record);
    ++track.sampleCount;
    ++track.timedSampleCount;
    movie_->mediaDataSize += size;
    stream_->PutBytes(data, size);
    stream_->Flush();
    return 0;
}

media::Result Mp4Writer::Finish() {
    if (!headerWritten_) return Refused();
    // Computed once: later calls return the cached result and write nothing.
    if (!finishResult_) finishResult_ = WriteQueuedAndTrailer();
    return ResultOf(*finishResult_);
}

int32_t Mp4Writer::WriteQueuedAndTrailer() {
    int32_t result = 0;
    // No more packets can arrive, so the queue is drained whether or not every track has one
    // queued, still in decode-time order.
    while (!queue_.empty()) {
        QueuedPacket& head = queue_.front();
        result = AppendSample(head.trackIndex, head.payload.data(), static_cast<int32_t>(head.payload.size()),
                              head.key);
        if (result < 0 || stream_->error() != 0) break;
        --queuedPerTrack_[head.trackIndex];
        queue_.pop_front();
    }
    if (result == 0) result = stream_->error();
    // The trailer is written only when every queued sample went out and the stream holds no
    // failure.
    if (result == 0) result = WriteTrailer();
    // Sample records and configurations are freed whether or not the trailer was written, after
    // MoovBox has used them.
    for (Mp4Track& track : movie_->tracks) {
        track.samples = {};
        track.decoderConfig = {};
    }
    return result;
}

int32_t Mp4Writer::WriteTrailer() {
    Mp4OutputStream& out = *stream_;
    Mp4Movie& movie = *movie_;
    // The movie box goes right after the last sample; moovAt keeps that spot while the media data
    // size is patched elsewhere.
    const int64_t moovAt = out.Tell();
    PatchMdatSize(out, movie.mediaDataPosition, movie.mediaDataSize);
    out.Seek(moovAt);
    for (int32_t i = 0; i < movie.trackCount; ++i) {
        Mp4Track& track = movie.tracks[static_cast<size_t>(i)];
        const bool video = track.kind == TrackKind::Video;
        // Time scale and sample duration match the decode-time steps Place used: 300 video frames
        // at 1001 per frame give a duration of 300300 at base 30000.
        track.timeScale = video ? track.frameRateNum : track.sampleRate;
        track.sampleDuration = video ? track.frameRateDen : track.samplesPerFrame;
        track.duration = int64_t{track.sampleDuration} * track.timedSampleCount;
        track.creationTime = static_cast<uint32_t>(movie.creationTime);
        // IDs are 1-based, in the order the tracks were added.
        track.trackId = static_cast<uint32_t>(i + 1);
    }
    movie.timeScale = kMovieTimeScale;
    MoovBox(out, movie);
    out.Flush();
    return out.error();
}

void Mp4Writer::Close() {
    // The stream goes first, closing the file it owns; the movie and queued packets follow, and
    // every index, count and flag returns to its unopened value.
    stream_.reset();
    movie_.reset();
    queue_.clear();
    queuedPerTrack_[0] = queuedPerTrack_[1] = 0;
    videoTrackIndex_ = audioTrackIndex_ = -1;
    headerWritten_ = false;
    finishResult_.reset();
}

}  // namespace mp4
