// The decoding front end of one conversion job: opens an input file,
// decodes its first picture stream and first sound stream on streaming
// threads into two renderer queues, and hands the decoded samples to the
// worker (ReadSample).
//
// Use: Open on one thread; then ReadSample, DetectFrameRate, Stop, Close and
// Reopen from one thread at a time (the worker's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/disc_title.h"

#include "media/result.h"
#include "source/media_type.h"
#include "source/picture_treatment.h"
#include "source/sample_handoff.h"
#include "source/sample_render.h"
#include "source/stream_choice.h"
#include "source/track_list.h"

namespace source {

class SourceGraph;

class MediaSource {
public:
    MediaSource();
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // Opens `path` (UTF-8) and starts decoding its sound stream that `sound`
    // asks for (see ChooseSound). False when it is not a regular file, is no
    // media, has no decodable picture or sound stream, or lacks the sound
    // stream asked for by number; the result then tells why, in words for
    // the user.
    // With `title`, the input is that title of the disc at `path`.
    media::Result Open(const std::string& path, const SoundRequest& sound = {},
                       std::shared_ptr<const media::DiscTitle> title = nullptr);
    // Opens the same input again from its start, after Close: the same
    // streams and types, `duration` kept.
    media::Result Reopen();
    // Stops the streaming threads and lets everything go. Safe to repeat,
    // and after a failed Open.
    void Close();
    // Stops the streaming threads without letting go: what is queued can
    // still be read, then the streams read as ended.
    void Stop();
    // What is done to the pictures from the next Reopen on (and by every
    // Reopen after it): `videoType` then tells the treated pictures.
    void SetPictureTreatment(const PictureTreatment& treatment) { treatment_ = treatment; }

    // The next sample of a stream (see SampleHandoff::ReadSample); 0 when
    // the stream is absent or has ended.
    int32_t ReadSample(uint8_t* buffer, int32_t size, int64_t* startTime, StreamKind stream);
    // The next picture itself (see SampleHandoff::ReadPicture).
    int32_t ReadPicture(SamplePtr* picture, int64_t* startTime) { return handoff_.ReadPicture(picture, startTime); }

    // The source frame rate; a numerator of 0 when none was found. When the
    // picture type states no frame duration, up to one second of pictures
    // is read and the source is then closed and reopened at its start.
    void DetectFrameRate(int32_t* numerator, int32_t* denominator);

    // The renderers' sample interfaces; none for an absent stream.
    ISampleRender* videoSink() const;
    ISampleRender* audioSink() const;
    const std::string& sourcePath() const { return sourcePath_; }
    // The disc's title read, when the input is one.
    const std::shared_ptr<const media::DiscTitle>& title() const { return title_; }
    // The input's start time in ticks, which every sample time counts from.
    int64_t startOffset() const { return startOffset_; }
    // The input's sound and subtitle streams; the sound stream in use
    // (nothing when none). After a successful Open.
    const TrackList& tracks() const { return tracks_; }
    const StreamFacts* soundStream() const;
    // The container indices of the sound streams that were tried before
    // the one in use (or instead of any) and could not be decoded.
    const std::vector<int32_t>& undecodableSound() const { return undecodableSound_; }

    // Readable after a successful Open.
    bool hasVideo = false;
    bool hasAudio = false;
    int64_t duration = 0;  // 100-ns ticks; 0 = unknown
    MediaType videoType;   // only when hasVideo
    MediaType audioType;   // only when hasAudio

private:
    media::Result OpenGraph(const std::string& path);

    std::string sourcePath_;
    std::shared_ptr<const media::DiscTitle> title_;
    SoundRequest sound_;
    TrackList tracks_;
    int32_t soundIndex_ = -1;
    bool soundSettled_ = false;  // Reopen connects soundIndex_ as it is
    std::vector<int32_t> undecodableSound_;
    int64_t startOffset_ = 0;
    PictureTreatment treatment_;
    std::unique_ptr<SourceGraph> graph_;
    SampleHandoff handoff_;
};

}  // namespace source
