// A chain of libavfilter filters that decoded pictures go through on their
// way to the renderer (or to a detector): set up for the pictures of the
// first frame given, and set up anew when their size or layout changes.
//
//   PictureFilter filter("bwdif=mode=send_frame:deint=interlaced", media::kTickBase, stream.avg_frame_rate);
//   filter.Push(frame);                 // frame->pts in ticks; the frame is emptied
//   while (filter.Pull(out)) ...        // out->pts in ticks too
//   filter.End(); while (filter.Pull(out)) ...
#pragma once

#include <deque>
#include <string>

#include "media/av_handles.h"

namespace source {

class PictureFilter {
public:
    // `chain` in libavfilter's text form; `timeBase` that of the times of
    // the frames pushed; `frameRate` the stream's pictures a second (0/1
    // when it states none). Filters that drop pictures in a cycle (decimate)
    // work only when they know it.
    PictureFilter(std::string chain, AVRational timeBase, AVRational frameRate = {0, 1});
    PictureFilter(const PictureFilter&) = delete;
    PictureFilter& operator=(const PictureFilter&) = delete;

    // Hands a frame to the chain, which takes its picture (`frame` is left
    // empty). A layout the filters do not take is converted to one they
    // take (the pictures then come out in that layout). False, with `frame`
    // untouched, when the chain cannot be set up for such pictures (too
    // small for its filters): the caller then uses the frame as it is.
    bool Push(AVFrame* frame);
    // Ends the input: the pictures the chain still holds come out.
    void End();
    // The next picture out, into `out` (empty before), its time in the time
    // base of the frames pushed; false when none is ready.
    bool Pull(AVFrame* out);

private:
    bool SetUp(const AVFrame& first);
    // Ends the current graph and keeps what it still gives.
    void Finish();
    bool PullFromGraph(AVFrame* out);

    const std::string chain_;
    const AVRational inBase_;
    const AVRational frameRate_;
    AVRational outBase_;
    media::FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;  // owned by graph_
    AVFilterContext* sink_ = nullptr;    // owned by graph_
    struct Shape {
        int width = 0, height = 0, format = -1;
    };
    Shape shape_;                        // of the pictures the graph is set up for
    Shape refused_;                      // pictures the chain could not be set up for
    std::deque<media::FramePtr> left_;   // out of a graph that was replaced
};

}  // namespace source
