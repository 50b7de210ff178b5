// The picture a file shows in the players' lists (the iPod's artwork, the
// PSP's thumbnail): a picture of its video or its source's cover art,
// scaled with FFmpeg's scaler and compressed as JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/picture_layout.h"

namespace engine {

// The iPod's video picture: its artwork is made from this.
inline constexpr media::PictureSize kIpodPictureBox = {320, 240};
// A cover larger than this on either side is not decoded.
inline constexpr int32_t kMostCoverSide = 4096;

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

// An attached picture's bytes, coded as `codec` (FFmpeg's codec id),
// decoded and fitted within `box`. Nothing when they do not decode.
std::optional<RgbPicture> DecodedCover(std::span<const uint8_t> bytes, int32_t codec, media::PictureSize box);

// `picture` in the middle of a black picture of `size`.
RgbPicture Framed(const RgbPicture& picture, media::PictureSize size);

// The picture as JPEG at `quality` (1 to 100); empty when the library fails.
std::vector<uint8_t> JpegBytes(const RgbPicture& picture, int quality);

}  // namespace engine
