// What the subtitles put over one output picture: a picture of the output's
// size in premultiplied Y, U, V and coverage, drawn from libass's coloured
// masks or from decoded subtitle pictures, and blended onto planar 4:2:0
// pictures (BT.601 studio range, as the picture converter makes them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/picture_layout.h"

namespace subtitles {

class Overlay {
public:
    explicit Overlay(media::PictureSize size);

    // Nothing drawn.
    void Clear();
    bool Empty() const { return right_ <= left_ || bottom_ <= top_; }

    // A coverage mask (0 to 255) of one colour, over what is drawn so far.
    // `rgba` as libass gives it: red, green, blue, then transparency (0
    // opaque). Parts outside the picture are cut off.
    void DrawMask(const uint8_t* mask, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y,
                  uint32_t rgba);
    // A picture of premultiplied B, G, R, A bytes, over what is drawn so far.
    void DrawPicture(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y);
    // Makes the chroma half of what was drawn; call once after drawing.
    void Finish();

    // Blends onto a YV12 picture of the overlay's size (planes Y, V, U).
    void BlendOnto(uint8_t* yv12) const;
    // The bytes of such a picture.
    size_t PictureBytes() const { return y_.size() + 2 * halfU_.size(); }

private:
    void Over(int32_t x, int32_t y, int32_t alpha, int32_t y0, int32_t u0, int32_t v0);
    void Grow(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    media::PictureSize size_;
    // Premultiplied luma, chroma and coverage at full size; chroma and
    // coverage at half size after Finish.
    std::vector<uint8_t> y_, u_, v_, a_;
    std::vector<uint8_t> halfU_, halfV_, halfA_;
    // What has been drawn lies within [left_, right_) x [top_, bottom_),
    // on even edges.
    int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

}  // namespace subtitles
