// The source picture the worker shows now, and what the source's pictures
// are.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "codec/picture_converter.h"
#include "convert/byte_buffer.h"
#include "media/picture_layout.h"
#include "source/media_source.h"

namespace engine {

// What the source's pictures are.
struct SourcePictures {
    media::PictureSize size;
    media::PictureLayout layout = media::PictureLayout::Yv12;
    int64_t rowBytes = 0;
    int64_t bytes = 0;
    bool topDown = false;  // stored from the top: the header's height was negative
    std::optional<std::pair<uint32_t, uint32_t>> aspect;  // the picture's own shape
};

// The source picture the output slots show now, held as the source handed
// it over (a decoder's planes, or one block in its layout) and converted
// when a slot first shows it, so that a picture the frame rate drops is
// never converted.
class PictureInHand {
public:
    // Takes the next picture; false at the end, when the previous one
    // stays in hand (the converted picture may lie in it).
    bool Take(source::MediaSource& source, const SourcePictures& format);

    int64_t time() const { return time_; }
    // A picture to show: taken and not converted yet, or converted.
    bool Any() const { return pending_ || bytes_ > 0; }

    // The picture as one block in its source layout (packed when asked).
    const uint8_t* Raw();

    // Converts the picture taken last, once, for the encoder.
    void Convert(codec::PictureConverter& converter, const SourcePictures& format);
    const uint8_t* converted() const { return converted_; }
    int32_t convertedBytes() const { return bytes_; }

private:
    source::SamplePtr held_;
    const uint8_t* raw_ = nullptr;
    media::Yv12PlaneView planes_;
    bool planesHeld_ = false;
    ByteBuffer copy_;
    int64_t time_ = 0;
    bool pending_ = false;
    const uint8_t* converted_ = nullptr;
    int32_t bytes_ = 0;
};

}  // namespace engine
