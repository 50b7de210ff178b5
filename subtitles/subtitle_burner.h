// Subtitles drawn into the output pictures: one subtitle stream (of the
// input or of a subtitle file) read at once, then drawn on each output
// picture as the worker encodes it, timed by the picture's own time on the
// output's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/result.h"
#include "subtitles/overlay.h"
#include "subtitles/subtitle_layer.h"
#include "subtitles/subtitle_stream.h"

namespace subtitles {

class SubtitleBurner {
public:
    // Reads the subtitles at `where` for pictures of `frame` (`forcedOnly`:
    // only pictures marked forced). `stopped` is asked while the file is
    // read. Fails when they cannot be had, with the reason in words for
    // the user.
    static media::ResultOr<std::unique_ptr<SubtitleBurner>> Open(const StreamLocation& where,
                                                                 const OutputFrame& frame, bool forcedOnly,
                                                                 const std::function<bool()>& stopped);
    ~SubtitleBurner();

    // Back to the first subtitle, for another pass over the pictures.
    void Restart() { layer_->Restart(); }

    // `picture`: a planar 4:2:0 picture of the output's size (planes Y, V,
    // U). Returns it when no subtitle shows at `time` (ticks on the output's
    // clock); else a copy with the subtitles drawn on it, valid until the
    // next call.
    const uint8_t* Draw(const uint8_t* picture, int64_t time);

    // Subtitle packets that could not be decoded and were left out so far.
    int64_t skipped() const { return layer_->skipped(); }
    // Subtitles left out because too many would show at once.
    int64_t leftOut() const { return layer_->leftOut(); }

private:
    SubtitleBurner(SubtitleStream stream, const OutputFrame& frame)
        : stream_(std::move(stream)), overlay_(frame.size) {}

    SubtitleStream stream_;
    std::unique_ptr<SubtitleLayer> layer_;
    Overlay overlay_;
    std::vector<uint8_t> picture_;
};

}  // namespace subtitles
