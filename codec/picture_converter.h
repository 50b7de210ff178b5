// Turns each decoded source picture into the picture the video encoder
// takes: when the target size differs from the source or black bands are
// wanted, the picture is brought to planar 4:2:0, scaled with a bicubic
// filter into the rectangle between the bands, and the bands stay black;
// otherwise it is passed on in its own layout with its rows put in order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/av_handles.h"
#include "media/picture_layout.h"

namespace codec {

// What a converter is set up for: the source picture, the target picture
// and the black bands inside the target (even, together smaller than it).
// `flip` turns the picture upside down relative to its layout's usual row
// order (bottom-up for RGB, top-down for YV12 and YUY2).
struct PictureGeometry {
    media::PictureSize source;
    media::PictureLayout layout = media::PictureLayout::Yv12;
    media::PictureSize target;
    media::Bands bands;
    bool flip = false;
    // Hand out planar 4:2:0 also where the picture could pass through in
    // its own layout (something is to be drawn on it).
    bool planar = false;
};

class PictureConverter {
public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Sets the converter up for one geometry. Returns the layout of what
    // Convert gives (YV12 when scaling, else the source's), or nothing when
    // the geometry cannot be converted.
    std::optional<media::PictureLayout> Init(const PictureGeometry& geometry);

    // Converts one picture whose rows are `pitch` bytes apart. `*out` gets
    // the caller's own picture (pass-through without reordering) or one of
    // the converter's buffers, valid until the next Convert or Free. Returns
    // the byte count of that picture; 0 before a successful Init.
    int32_t Convert(const uint8_t* src, int32_t pitch, const uint8_t** out);

    // The same for a YV12 source whose planes lie apart (Init with a YV12
    // layout). `*out` is always one of the converter's buffers.
    int32_t ConvertPlanes(const media::Yv12PlaneView& src, const uint8_t** out);

    // Releases every buffer and the scaler.
    void Free();

private:
    // Scales a 4:2:0 picture of the scaler's input size (planes Y, V, U)
    // into the rectangle between the bands of the output picture.
    int32_t Scale(const uint8_t* const planes[4], const int pitches[4], const uint8_t** out);
    const uint8_t* Reverse(const uint8_t* src, int32_t pitch);
    const uint8_t* Pad(const uint8_t* src, int32_t pitch);
    int32_t PassThroughBytes() const;

    media::SwsPtr resampler_;
    std::vector<uint8_t> outputBuffer_;
    std::vector<uint8_t> planarBuffer_;
    std::vector<uint8_t> paddedBuffer_;
    std::vector<uint8_t> reversedBuffer_;
    // A picture of separate planes packed into one block, where the
    // conversion needs that layout.
    std::vector<uint8_t> packedBuffer_;
    // The scaler's own target: it may write past the end of each row, so it
    // does not write into `outputBuffer_` between the bands directly.
    std::vector<uint8_t> scaledBuffer_;
    int32_t scaledPitch_ = 0;
    int32_t scaledChromaPitch_ = 0;
    int32_t innerWidth_ = 0;
    int32_t innerHeight_ = 0;
    int32_t dstWidth_ = 0;
    int32_t dstHeight_ = 0;
    int32_t paddedWidth_ = 0;
    int32_t paddedHeight_ = 0;
    int32_t srcWidth_ = 0;
    int32_t srcHeight_ = 0;
    media::PictureLayout format_ = media::PictureLayout::Yv12;
    int32_t outputBytes_ = 0;
    bool convertColour_ = false;
    bool resize_ = false;
    bool pad_ = false;
    bool reverse_ = false;
    bool ready_ = false;
    int32_t padTop_ = 0;
    int32_t padLeft_ = 0;
};

}  // namespace codec
