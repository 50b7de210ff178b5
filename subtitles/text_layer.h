// Text subtitles (SubRip, ASS and SSA with their styles, WebVTT, MP4 timed
// text) drawn by libass at the output's size, inside the picture between
// its bars. Plain text gets a style of its own, sized for small screens and
// outlined; ASS styles are kept, with the fonts the file carries; a font
// that cannot be found is replaced by the system's default. Each event's
// text and sizes are kept within bounds on their cost (event_bounds.h).
#pragma once

#include <memory>
#include <string>

#include "media/result.h"
#include "subtitles/subtitle_handles.h"
#include "subtitles/subtitle_layer.h"
#include "subtitles/subtitle_stream.h"

namespace subtitles {

class TextLayer : public SubtitleLayer {
public:
    // Decodes every event of the stream. Fails, with the reason, when the
    // subtitles cannot be decoded (EINVAL) or the renderer cannot be set up
    // (EIO).
    static media::ResultOr<std::unique_ptr<TextLayer>> Open(const SubtitleStream& stream, const OutputFrame& frame);

    bool Update(int64_t time, Overlay& overlay) override;
    void Restart() override { drawn_ = false; }
    int64_t skipped() const override { return skipped_; }
    int64_t leftOut() const override { return leftOut_; }

private:
    TextLayer() = default;

    AssLibraryPtr library_;
    AssRendererPtr renderer_;
    AssTrackPtr track_;
    bool drawn_ = false;
    int64_t skipped_ = 0;
    int64_t leftOut_ = 0;
};

// The header of the style given to plain text on pictures of `frame`.
std::string PlainTextHeader(const OutputFrame& frame);

}  // namespace subtitles
