/*
 * Builds a libavfilter graph on the first frame pushed: a buffer source described by that frame,
 * the caller's chain, and a buffer sink. A frame with a different size or format makes Finish
 * flush the old graph into left_, and a new graph is built. Pull serves left_ before the live
 * graph, and output times are rescaled from the sink's time base back to the input's. A shape
 * whose setup failed is kept in refused_, and later frames of that shape are rejected without
 * another try.
 */
#include "source/picture_filter.h"

#include <utility>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace source {

PictureFilter::PictureFilter(std::string chain, AVRational timeBase, AVRational frameRate)
    : chain_(std::move(chain)), inBase_(timeBase), frameRate_(frameRate), outBase_(timeBase) {}

bool PictureFilter::SetUp(const AVFrame& first) {
    // Dropping the old graph also frees its filter contexts, so the pointers to them are cleared
    // next.
    graph_.reset(avfilter_graph_alloc());
    source_ = sink_ = nullptr;
    if (!graph_) return false;
    // An unknown aspect (numerator 0) is taken as square pixels.
    const AVRational aspect =
        first.sample_aspect_ratio.num > 0 ? first.sample_aspect_ratio : AVRational{1, 1};
    // The pixel format goes in as a number. For example, a 720x576 frame of format 0 with time
    // base 1/25 and aspect 16/15 gives
    // video_size=720x576:pix_fmt=0:time_base=1/25:pixel_aspect=16/15.
    std::string arguments = "video_size=" + std::to_string(first.width) + "x" + std::to_string(first.height) +
                            ":pix_fmt=" + std::to_string(first.format) + ":time_base=" + std::to_string(inBase_.num) +
                            "/" + std::to_string(inBase_.den) + ":pixel_aspect=" + std::to_string(aspect.num) + "/" +
                            std::to_string(aspect.den);
    if (frameRate_.num > 0 && frameRate_.den > 0)
        arguments += ":frame_rate=" + std::to_string(frameRate_.num) + "/" + std::to_string(frameRate_.den);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = outputs != nullptr && inputs != nullptr &&
              avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", arguments.c_str(),
                                           nullptr, graph_.get()) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           graph_.get()) >= 0;
    if (ok) {
        // The open output of the source is named "in" and the open input of the sink is named
        // "out", the labels the chain text connects to.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        ok = outputs->name != nullptr && inputs->name != nullptr &&
             avfilter_graph_parse_ptr(graph_.get(), chain_.c_str(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph_.get(), nullptr) >= 0;
    }
    // The lists are freed on success and on failure alike, since parsing may leave parts of them
    // behind.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        graph_.reset();
        source_ = sink_ = nullptr;
        return false;
    }
    // The shape is recorded only after a graph was configured.
    shape_ = {first.width, first.height, first.format};
    // Filters can change the time base, for example by changing the frame rate, so the sink's own
    // base is read back.
    outBase_ = av_buffersink_get_time_base(sink_);
    return true;
}

void PictureFilter::Finish() {
    if (!graph_) return;
    End();
    for (;;) {
        media::FramePtr out(av_frame_alloc());
        // After End the sink returns an error once it is drained, which ends the loop.
        if (!out || !PullFromGraph(out.get())) break;
        left_.push_back(std::move(out));
    }
    graph_.reset();
    source_ = sink_ = nullptr;
    // With no graph, outBase_ goes back to the input base until SetUp reads a new one.
    outBase_ = inBase_;
}

bool PictureFilter::Push(AVFrame* frame) {
    // refused_ starts as 0x0 with format -1 and changes only after a failed setup.
    const bool refused = frame->width == refused_.width && frame->height == refused_.height &&
                         frame->format == refused_.format;
    if (refused) return false;
    // The old graph's remaining pictures are saved to left_ before a new graph replaces it.
    if (graph_ && (frame->width != shape_.width || frame->height != shape_.height || frame->format != shape_.format))
        Finish();
    if (!graph_ && !SetUp(*frame)) {
        refused_ = {frame->width, frame->height, frame->format};
        return false;
    }
    // KEEP_REF makes the source take its own reference, so on failure the caller's frame is left
    // untouched. On success it is unreffed, leaving it empty.
    if (av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
    av_frame_unref(frame);
    return true;
}

void PictureFilter::End() {
    if (source_ != nullptr) av_buffersrc_close(source_, AV_NOPTS_VALUE, 0);
}

bool PictureFilter::Pull(AVFrame* out) {
    if (!left_.empty()) {
        av_frame_move_ref(out, left_.front().get());
        left_.pop_front();
        return true;
    }
    return PullFromGraph(out);
}

bool PictureFilter::PullFromGraph(AVFrame* out) {
    if (sink_ == nullptr || av_buffersink_get_frame(sink_, out) < 0) return false;
    // For example, an output base of 1/50 and an input base of 1/25 turn a pts of 100 into 50.
    if (out->pts != AV_NOPTS_VALUE) out->pts = av_rescale_q(out->pts, outBase_, inBase_);
    return true;
}

}  // namespace source
