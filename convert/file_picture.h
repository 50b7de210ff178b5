// The picture a file shows in the players' lists (the iPod's artwork, the
// PSP's thumbnail): a picture of its video or its source's cover art,
// scaled with FFmpeg's scaler and compressed as JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/picture_layout.h"

namespace engine {

// The iPod's video picture: its artwork is made from this.
inline constexpr media::PictureSize kIpodPictureBox = {320, 240};
// A cover of more pixels than this is left out, with a note. Its size is
// read before anything of it is decoded, and it is decoded at a reduced
// size where its decoder can (JPEG, to an eighth a side); but the decoder
// of a progressive JPEG holds 2 to 6 bytes of each of its pixels at any
// size, which must stay well inside what one conversion may hold
// (kPeakBytesOfOneJob, 160 MiB): 12.6 million pixels at most 72 MiB.
inline constexpr media::PictureSize kLargestCover = {4096, 3072};
inline constexpr int64_t kMostCoverPixels = int64_t{kLargestCover.width} * kLargestCover.height;

struct RgbPicture {
    media::PictureSize size;
    std::vector<uint8_t> rgb;  // red, green, blue per pixel, rows from the top
};

// The largest size of the picture's shape that fits inside `box` (at least
// one pixel a side); a picture that fits already keeps its size.
media::PictureSize FitWithin(media::PictureSize picture, media::PictureSize box);

// A picture in `layout` with its rows from the top (as the picture
// converter gives it), scaled to `target`. Nothing when it cannot be.
std::optional<RgbPicture> ScaledRgb(const uint8_t* picture, media::PictureLayout layout, media::PictureSize size,
                                    media::PictureSize target);

// What became of a file's cover picture.
struct Cover {
    std::optional<RgbPicture> picture;  // fitted within the box asked for
    media::PictureSize size;            // its own size, when it could be read
    media::PictureSize decodedSize;     // the size it was decoded at
    std::string note;                   // why a readable cover was left out
};

// An attached picture's bytes, coded as `codec` (FFmpeg's codec id): its
// size read first, then decoded at the smallest size its decoder gives
// that still fills `box` as well as the whole picture would, and fitted
// within `box`. No picture when they do not decode, or when it has more
// than kMostCoverPixels (then with a note: "without the cover picture:
// 8000x8000 is over the limit of 4096x3072 pixels").
Cover DecodedCover(std::span<const uint8_t> bytes, int32_t codec, media::PictureSize box);

// `picture` in the middle of a black picture of `size`.
RgbPicture Framed(const RgbPicture& picture, media::PictureSize size);

// The picture as JPEG at `quality` (1 to 100); empty when the library fails.
std::vector<uint8_t> JpegBytes(const RgbPicture& picture, int quality);

}  // namespace engine
