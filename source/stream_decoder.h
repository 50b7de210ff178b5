// One decoding thread: takes compressed packets of one stream from its
// packet queue, decodes them and delivers every decoded frame to the
// stream's renderer, ending with the renderer's end of stream.
#pragma once

#include <memory>
#include <thread>

#include "media/av_handles.h"
#include "source/frame_packer.h"
#include "source/packet_queue.h"
#include "source/picture_filter.h"
#include "source/sample_render.h"
#include "source/sample_times.h"

namespace source {

// Compressed bytes that may wait for one decoding thread: a fraction of a
// second of a high-definition stream, several seconds of a small one. The
// demultiplexer refills the queue as fast as the decoder takes from it, so
// this keeps the decoder busy; reading further ahead would only hold memory,
// except while the other stream has run dry (below).
inline constexpr size_t kPacketQueueCapBytes = 256u << 10;

// Compressed bytes a stream may hold while the other stream has run dry
// (nothing decoded, nothing to decode) because its next packet lies further
// on in the file: its audio ended early, or it has a gap. Reading ahead this
// far costs a small part of what decoding the same stretch into the
// renderer queue would. A stream still dry after that much of the other is
// taken to have ended.
inline constexpr size_t kDryReadAheadBytes = 64u << 20;

// What is done to each decoded picture before it is packed: the filter
// chain it goes through (deinterlacing), then the edges cut off it.
struct PictureSteps {
    std::unique_ptr<PictureFilter> filter;  // none: the pictures as decoded
    media::Bands crop;                      // each even
    media::PictureSize whole;               // the size of the pictures the crop is for

    bool None() const { return !filter && crop.None(); }
};

class StreamDecoder {
public:
    // `startOffset`: the input's start time in ticks, subtracted from every
    // sample time. `rules`: which stated times to believe.
    StreamDecoder(const AVStream& stream, media::CodecContextPtr decoder, std::unique_ptr<FramePacker> packer,
                  CSampleRender* render, int64_t startOffset, TimeRules rules, PictureSteps steps = {});
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    int streamIndex() const { return streamIndex_; }
    PacketQueue& packets() { return packets_; }
    // Nothing left to decode or to read, and more should come: whoever reads
    // this stream waits for the demultiplexer.
    bool Dry() const { return packets_.Starved() && render_->Starved(); }

    void Start();
    // Releases the thread from its queue; Join waits for it.
    void RequestStop() { packets_.Close(); }
    void Join();

private:
    // The thread's entry: decodes until the end or a stop. Nothing leaves
    // it: whatever goes wrong inside (no memory) ends the stream there.
    void Run();
    void Decode();
    // Decodes what the decoder has ready; false when the renderer refused a
    // sample (stopped, or a type it cannot take).
    bool DeliverReadyFrames(AVFrame* frame);
    // Delivers what the filter chain has ready (its times in ticks).
    bool DeliverFiltered();
    // Cuts the edges off a frame, packs it (or shares it) and delivers it;
    // `stated`: its duration as the decoder says (0 for nothing).
    bool Present(AVFrame* frame, int64_t start, int64_t stated);
    // Delivers `picture` when given, else the packed bytes.
    bool Deliver(int64_t start, int64_t duration, const AVFrame* picture = nullptr);

    const int streamIndex_;
    const AVRational timeBase_;
    media::CodecContextPtr decoder_;
    std::unique_ptr<FramePacker> packer_;
    CSampleRender* render_;  // outlives the thread
    const int64_t startOffset_;
    const TimeRules rules_;
    PictureSteps steps_;
    media::FramePtr filtered_;  // a picture out of the filter chain
    PacketQueue packets_{kPacketQueueCapBytes};
    std::vector<uint8_t> bytes_;
    int64_t nextStart_ = 0;
    std::thread thread_;
};

}  // namespace source
