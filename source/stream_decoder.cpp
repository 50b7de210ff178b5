#include "source/stream_decoder.h"

#include <new>

#include "media/ticks.h"

namespace source {

StreamDecoder::StreamDecoder(const AVStream& stream, media::CodecContextPtr decoder,
                             std::unique_ptr<FramePacker> packer, CSampleRender* render,
                             int64_t startOffset, TimeRules rules, PictureSteps steps)
    : streamIndex_(stream.index),
      timeBase_(stream.time_base),
      decoder_(std::move(decoder)),
      packer_(std::move(packer)),
      render_(render),
      startOffset_(startOffset),
      rules_(rules),
      steps_(std::move(steps)) {}

StreamDecoder::~StreamDecoder() {
    RequestStop();
    Join();
}

void StreamDecoder::Start() { thread_ = std::thread([this] { Run(); }); }

void StreamDecoder::Join() {
    if (thread_.joinable()) thread_.join();
}

void StreamDecoder::Run() {
    try {
        Decode();
    } catch (...) {
        // No memory: the reader sees the stream end here, and the
        // demultiplexer passes its packets by.
        packets_.Close();
        render_->GetPin(0)->EndOfStream();
    }
}

void StreamDecoder::Decode() {
    media::FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    if (steps_.filter) {
        filtered_.reset(av_frame_alloc());
        if (!filtered_) throw std::bad_alloc();
    }
    for (;;) {
        media::PacketPtr packet;
        const PacketQueue::PopResult got = packets_.Pop(&packet);
        if (got == PacketQueue::PopResult::kClosed) return;  // stopped
        const bool atEnd = got == PacketQueue::PopResult::kEnd;
        // At the end an empty packet asks the decoder for what it holds back.
        // A packet the decoder rejects (corrupt data) is skipped.
        if (avcodec_send_packet(decoder_.get(), atEnd ? nullptr : packet.get()) == AVERROR(EAGAIN)) {
            if (!DeliverReadyFrames(frame.get())) break;
            avcodec_send_packet(decoder_.get(), atEnd ? nullptr : packet.get());
        }
        if (!DeliverReadyFrames(frame.get())) break;
        if (atEnd) {
            if (steps_.filter) {
                steps_.filter->End();
                if (!DeliverFiltered()) break;
            }
            if (packer_->Drain(&bytes_)) Deliver(nextStart_, packer_->DurationOf(bytes_, 0));
            render_->GetPin(0)->EndOfStream();
            return;
        }
    }
    // The renderer takes nothing more: let the demultiplexer pass this
    // stream's packets by.
    packets_.Close();
}

bool StreamDecoder::DeliverReadyFrames(AVFrame* frame) {
    for (;;) {
        const int got = avcodec_receive_frame(decoder_.get(), frame);
        if (got < 0) return true;  // needs input, has ended, or a decoding error
        const int64_t when = frame->best_effort_timestamp;
        int64_t start = nextStart_;
        int64_t statedStart = 0;
        if (when != AV_NOPTS_VALUE &&
            !__builtin_sub_overflow(av_rescale_q(when, timeBase_, media::kTickBase), startOffset_, &statedStart))
            start = BelievableStart(statedStart, nextStart_, rules_);
        const int64_t stated =
            frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, timeBase_, media::kTickBase) : 0;
        if (steps_.filter) {
            // Through the chain, timed in ticks; a picture it cannot take
            // goes on as it is.
            frame->pts = start;
            if (steps_.filter->Push(frame)) {
                if (!DeliverFiltered()) return false;
                continue;
            }
        }
        if (!Present(frame, start, stated)) return false;
    }
}

bool StreamDecoder::DeliverFiltered() {
    while (steps_.filter->Pull(filtered_.get()))
        if (!Present(filtered_.get(), filtered_->pts != AV_NOPTS_VALUE ? filtered_->pts : nextStart_, 0))
            return false;
    return true;
}

bool StreamDecoder::Present(AVFrame* frame, int64_t start, int64_t stated) {
    const media::Bands& crop = steps_.crop;
    // Pictures of another size than the crop was found on keep their edges.
    if (!crop.None() && frame->width == steps_.whole.width && frame->height == steps_.whole.height) {
        frame->crop_top = static_cast<size_t>(crop.top);
        frame->crop_bottom = static_cast<size_t>(crop.bottom);
        frame->crop_left = static_cast<size_t>(crop.left);
        frame->crop_right = static_cast<size_t>(crop.right);
        av_frame_apply_cropping(frame, AV_FRAME_CROP_UNALIGNED);
    }
    if (packer_->Shareable(*frame)) {
        // The renderer keeps its own reference to the decoder's picture.
        const bool delivered = Deliver(start, packer_->DurationOf({}, stated), frame);
        av_frame_unref(frame);
        return delivered;
    }
    if (bytes_.capacity() == 0) bytes_ = render_->TakeBuffer();
    const bool packed = packer_->Pack(*frame, &bytes_);
    av_frame_unref(frame);
    if (!packed) return true;  // an unusable frame is skipped
    return Deliver(start, packer_->DurationOf(bytes_, stated));
}

bool StreamDecoder::Deliver(int64_t start, int64_t duration, const AVFrame* picture) {
    InputSample sample;
    if (picture != nullptr)
        sample.picture = picture;
    else
        sample.owned = &bytes_;
    sample.start = start;
    sample.stop = start + duration;
    nextStart_ = sample.stop;
    return Succeeded(render_->GetPin(0)->Receive(sample));
}

}  // namespace source
