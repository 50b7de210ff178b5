// What draws one subtitle stream onto the output pictures, and the shape of
// those pictures.
#pragma once

#include <cstdint>

#include "media/picture_layout.h"
#include "subtitles/overlay.h"

namespace subtitles {

// The output pictures the subtitles are drawn on.
struct OutputFrame {
    media::PictureSize size;    // the whole output picture
    media::Bands bands;         // black bars inside it; the source picture lies between them
    media::PictureSize source;  // the source picture's own size, before scaling
    media::Bands crop;          // edges cut off the decoded picture before that, in its pixels
    double pixelAspect = 1.0;   // width over height of an output pixel on the player's screen

    int32_t innerWidth() const { return size.width - bands.left - bands.right; }
    // The decoded picture before its edges were cut off.
    media::PictureSize whole() const {
        return {source.width + crop.left + crop.right, source.height + crop.top + crop.bottom};
    }
    int32_t innerHeight() const { return size.height - bands.top - bands.bottom; }
};

class SubtitleLayer {
public:
    virtual ~SubtitleLayer() = default;
    // Brings `overlay` to what shows at `time` (ticks on the output's
    // clock); times only grow between two Restarts. Returns whether the
    // overlay was drawn anew.
    virtual bool Update(int64_t time, Overlay& overlay) = 0;
    // Back to the first subtitle, for another pass over the pictures.
    virtual void Restart() = 0;
    // Packets that could not be decoded and were left out so far.
    virtual int64_t skipped() const = 0;
    // Subtitles left out because too many would show at once.
    virtual int64_t leftOut() const { return 0; }
};

}  // namespace subtitles
