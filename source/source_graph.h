// What stands behind one opened input: the demultiplexer on its thread, one
// decoding thread per stream, and the two renderers the streams end in.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/av_handles.h"
#include "media/disc_title.h"
#include "media/input_context.h"
#include "media/result.h"
#include "source/picture_treatment.h"
#include "source/sample_render.h"
#include "source/stream_choice.h"
#include "source/stream_decoder.h"
#include "source/track_list.h"

namespace source {

class SourceGraph {
public:
    SourceGraph();
    ~SourceGraph();
    SourceGraph(const SourceGraph&) = delete;
    SourceGraph& operator=(const SourceGraph&) = delete;

    // Opens the input and connects its first decodable picture stream (not
    // cover art) and the sound stream `sound` asks for (ChooseSound) to the
    // renderers, the pictures treated as `treatment` says (the picture type
    // then tells the treated pictures' size, shape and rate). False when
    // the input is not a regular file, is no media, neither stream can be
    // decoded or the sound stream asked for by number is not there or
    // cannot be decoded; the result then tells why. With `title`, the input
    // is that title of the disc at `path`. A sound stream decodes
    // when its decoder opens and its first packets give sound
    // (SoundDecodes); the next one asked for stands in for one that does not.
    media::Result Build(const std::string& path, const SoundRequest& sound = {},
                        const PictureTreatment& treatment = {},
                        std::shared_ptr<const media::DiscTitle> title = nullptr);
    // Before Build: the sound stream to connect as it is (-1: none), the
    // one an earlier Build of the same input settled on; no stream is then
    // tried for whether it decodes.
    void KeepSound(int32_t index) { keptSound_ = index; }
    // Starts the renderers and the streaming threads.
    bool Run();
    // Stops the renderers (their queues keep what they hold) and ends the
    // streaming threads. Safe to repeat.
    void Stop();

    bool hasVideo() const { return video_ != nullptr; }
    bool hasAudio() const { return audio_ != nullptr; }
    CSampleRender& videoRenderer() { return videoRenderer_; }
    CSampleRender& audioRenderer() { return audioRenderer_; }
    // The container's length in ticks; 0 when unknown.
    int64_t duration() const;
    // The input's start time in ticks, which every sample time counts from.
    int64_t startOffset() const { return startOffset_; }
    // The input's sound and subtitle streams (no subtitle files).
    const TrackList& tracks() const { return tracks_; }
    // The container index of the sound stream in use; -1 when none.
    int32_t soundIndex() const { return soundIndex_; }
    // The sound streams tried before it (or instead of any) that could not
    // be decoded, in the order they were tried.
    const std::vector<int32_t>& undecodableSound() const { return undecodableSound_; }

private:
    static int Interrupted(void* self);
    media::CodecContextPtr OpenDecoder(const AVStream& stream) const;
    bool ConnectVideo(const AVStream& stream, const PictureTreatment& treatment);
    bool ConnectAudio(const AVStream& stream);
    StreamDecoder* DecoderFor(int streamIndex) const;
    // Which stated sample times the decoders believe.
    TimeRules TimeRulesOf() const;
    // The demultiplexing thread's entry. Nothing leaves it: whatever goes
    // wrong inside (no memory) ends both streams where they are.
    void Demultiplex();
    void ReadPackets();
    // Queues a packet for its decoder, reading past the queue's cap while
    // the other stream is dry.
    void Queue(StreamDecoder& decoder, media::PacketPtr packet);

    media::InputContext input_;
    int64_t startOffset_ = 0;
    TrackList tracks_;
    int32_t soundIndex_ = -1;
    std::optional<int32_t> keptSound_;
    std::vector<int32_t> undecodableSound_;
    CSampleRender videoRenderer_;
    CSampleRender audioRenderer_;
    std::unique_ptr<StreamDecoder> video_;
    std::unique_ptr<StreamDecoder> audio_;
    std::atomic<bool> stopping_{false};
    std::thread demuxer_;
};

}  // namespace source
