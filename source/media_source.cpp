/*
 * MediaSource builds one SourceGraph per opening. OpenGraph copies that graph's tracks, chosen
 * sound stream, start offset, duration and renderer media types into this object. It then attaches
 * both renderers to the SampleHandoff that ReadSample reads from. The sound stream is settled on
 * the first successful build, and every later build reuses it. Close detaches the handoff before
 * stopping and destroying the graph.
 */
#include "source/media_source.h"

#include <cerrno>

#include "source/source_graph.h"

namespace source {

MediaSource::MediaSource() = default;

MediaSource::~MediaSource() { Close(); }

media::Result MediaSource::Open(const std::string& path, const SoundRequest& sound,
                                std::shared_ptr<const media::DiscTitle> title) {
    // A second Open releases the previous graph first.
    Close();
    sourcePath_ = path;
    title_ = std::move(title);
    sound_ = sound;
    soundSettled_ = false;
    undecodableSound_.clear();
    // A treatment set before Open is discarded here, so it applies only from the next Reopen.
    treatment_ = {};
    // Zero lets OpenGraph take the new graph's duration; Reopen does not reset it, so the first
    // value is kept.
    duration = 0;
    return OpenGraph(path);
}

media::Result MediaSource::Reopen() {
    // Reopen before any Open fails with EINVAL and no text.
    if (sourcePath_.empty()) return media::Result::Failure(EINVAL, {});
    Close();
    return OpenGraph(sourcePath_);
}

media::Result MediaSource::OpenGraph(const std::string& path) {
    hasVideo = false;
    hasAudio = false;
    videoType = MediaType{};
    audioType = MediaType{};
    graph_ = std::make_unique<SourceGraph>();
    // The same sound stream in every opening of the input: it is tried for
    // whether it decodes once.
    if (soundSettled_) graph_->KeepSound(soundIndex_);
    if (media::Result built = graph_->Build(path, sound_, treatment_, title_); !built.ok()) return built;
    tracks_ = graph_->tracks();
    soundIndex_ = graph_->soundIndex();
    // Only the first build tries sound streams, so only it can report the undecodable ones.
    if (!soundSettled_) undecodableSound_ = graph_->undecodableSound();
    soundSettled_ = true;
    startOffset_ = graph_->startOffset();
    hasVideo = graph_->hasVideo();
    hasAudio = graph_->hasAudio();
    if (hasVideo) graph_->videoRenderer().GetMediaType(&videoType);
    if (hasAudio) graph_->audioRenderer().GetMediaType(&audioType);
    if (duration == 0) duration = graph_->duration();
    const WaveFormat* wave = audioType.wave();
    // The handoff holds pointers into graph_'s renderers, which is why Close detaches it before
    // the graph goes.
    handoff_.Attach(videoSink(), audioSink(), wave != nullptr ? wave->avgBytesPerSec : 0);
    // When Run fails the graph stays in place, and the next Close or Open releases it.
    if (graph_->Run()) return media::Result::Ok();
    return media::Result::Failure(EIO, "the decoding could not be started");
}

void MediaSource::Close() {
    handoff_.Detach();
    if (graph_) graph_->Stop();
    graph_.reset();
    hasVideo = false;
    hasAudio = false;
    videoType = MediaType{};
    audioType = MediaType{};
}

void MediaSource::Stop() {
    if (graph_) graph_->Stop();
}

const StreamFacts* MediaSource::soundStream() const {
    for (const StreamFacts& stream : tracks_.sound)
        if (stream.index == soundIndex_) return &stream;
    return nullptr;
}

ISampleRender* MediaSource::videoSink() const {
    return graph_ && graph_->hasVideo() ? &graph_->videoRenderer() : nullptr;
}

ISampleRender* MediaSource::audioSink() const {
    return graph_ && graph_->hasAudio() ? &graph_->audioRenderer() : nullptr;
}

int32_t MediaSource::ReadSample(uint8_t* buffer, int32_t size, int64_t* startTime, StreamKind stream) {
    return handoff_.ReadSample(buffer, size, startTime, stream);
}

void MediaSource::DetectFrameRate(int32_t* numerator, int32_t* denominator) {
    FrameRate rate;
    const VideoInfoHeader* header = videoType.video();
    if (hasVideo && header != nullptr) {
        if (header->avgTimePerFrame != 0) {
            rate = FrameRateFromFrameDuration(header->avgTimePerFrame);
        } else {
            // Measuring consumes samples through ReadSample, with no buffer and a size of zero.
            rate = MeasureFrameRate(
                [this](int64_t* t, StreamKind kind) { return ReadSample(nullptr, 0, t, kind); }, hasAudio);
            // Reading starts again at the beginning of the input.
            Close();
            Reopen();
        }
    }
    if (numerator != nullptr) *numerator = rate.numerator;
    if (denominator != nullptr) *denominator = rate.denominator;
}

}  // namespace source
