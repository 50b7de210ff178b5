/*
 * Keeps one output-sized picture of premultiplied Y, U, V and coverage, which DrawMask and
 * DrawPicture composite onto with the over rule while each widens a bounding box on even edges.
 * Finish averages each 2x2 block of chroma and coverage inside the box into the half-size planes,
 * and BlendOnto reads only those, so the order is Clear, the draws, Finish, then BlendOnto. Clear
 * zeroes only the box, because drawing never touches full-size pixels outside it.
 */
#include "subtitles/overlay.h"

#include <algorithm>

namespace subtitles {

namespace {

// The product is taken in size_t so large pictures do not overflow int32_t.
size_t Area(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// x * a / 255, rounded.
int32_t Scale(int32_t x, int32_t a) { return (x * a + 127) / 255; }

uint8_t Byte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

struct Yuv {
    int32_t y, u, v;
};

// BT.601 studio range, as the picture converter computes it.
Yuv YuvOf(int32_t r, int32_t g, int32_t b) {
    return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
            ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

}  // namespace

// The half planes hold floor(width / 2) x floor(height / 2) samples, one per 2x2 block of the full
// planes.
Overlay::Overlay(media::PictureSize size)
    : size_(size),
      y_(Area(size.width, size.height)),
      u_(y_.size()),
      v_(y_.size()),
      a_(y_.size()),
      halfU_(Area(size.width / 2, size.height / 2)),
      halfV_(halfU_.size()),
      halfA_(halfU_.size()) {}

// Only the box can be non-zero, so zeroing it restores an all-zero overlay; the half planes are
// rewritten by the next Finish.
void Overlay::Clear() {
    for (int32_t row = top_; row < bottom_; ++row) {
        const size_t at = Area(row, size_.width) + static_cast<size_t>(left_);
        const size_t n = static_cast<size_t>(right_ - left_);
        std::fill_n(y_.begin() + static_cast<ptrdiff_t>(at), n, 0);
        std::fill_n(u_.begin() + static_cast<ptrdiff_t>(at), n, 0);
        std::fill_n(v_.begin() + static_cast<ptrdiff_t>(at), n, 0);
        std::fill_n(a_.begin() + static_cast<ptrdiff_t>(at), n, 0);
    }
    left_ = top_ = right_ = bottom_ = 0;
}

// Edges are rounded outward to even values so that every 2x2 chroma block touched is wholly
// inside, e.g. (3, 5)-(7, 9) becomes (2, 4)-(8, 10), with the far edges kept within the picture.
void Overlay::Grow(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 &= ~1;
    y0 &= ~1;
    x1 = std::min((x1 + 1) & ~1, size_.width & ~1);
    y1 = std::min((y1 + 1) & ~1, size_.height & ~1);
    if (Empty()) {
        left_ = x0, top_ = y0, right_ = x1, bottom_ = y1;
        return;
    }
    left_ = std::min(left_, x0), top_ = std::min(top_, y0);
    right_ = std::max(right_, x1), bottom_ = std::max(bottom_, y1);
}

// One pixel of colour (y0, u0, v0) and coverage `alpha` over what is there.
void Overlay::Over(int32_t x, int32_t y, int32_t alpha, int32_t y0, int32_t u0, int32_t v0) {
    // Premultiplied over: the new value is the source plus what is there times (255 - alpha) /
    // 255.
    const size_t at = Area(y, size_.width) + static_cast<size_t>(x);
    const int32_t keep = 255 - alpha;
    y_[at] = Byte(y0 + Scale(y_[at], keep));
    u_[at] = Byte(u0 + Scale(u_[at], keep));
    v_[at] = Byte(v0 + Scale(v_[at], keep));
    a_[at] = Byte(alpha + Scale(a_[at], keep));
}

void Overlay::DrawMask(const uint8_t* mask, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y,
                       uint32_t rgba) {
    // libass's last byte is transparency, so it is inverted into opacity.
    const int32_t opacity = 255 - static_cast<int32_t>(rgba & 0xFF);
    const Yuv colour = YuvOf(static_cast<int32_t>(rgba >> 24), static_cast<int32_t>((rgba >> 16) & 0xFF),
                             static_cast<int32_t>((rgba >> 8) & 0xFF));
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, size_.width), y1 = std::min(y + height, size_.height);
    // A fully transparent colour, or a mask wholly outside the picture, draws nothing and leaves
    // the box as it was.
    if (opacity == 0 || x1 <= x0 || y1 <= y0) return;
    for (int32_t row = y0; row < y1; ++row) {
        // Offsets from the mask's own origin, so rows and columns cut off at a negative x or y are
        // skipped.
        const uint8_t* line = mask + static_cast<ptrdiff_t>(row - y) * stride;
        for (int32_t col = x0; col < x1; ++col) {
            // Mask coverage times the colour's opacity, e.g. 255 with opacity 128 gives 128.
            const int32_t alpha = Scale(line[col - x], opacity);
            if (alpha == 0) continue;
            Over(col, row, alpha, Scale(colour.y, alpha), Scale(colour.u, alpha), Scale(colour.v, alpha));
        }
    }
    Grow(x0, y0, x1, y1);
}

void Overlay::DrawPicture(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride, int32_t x,
                          int32_t y) {
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, size_.width), y1 = std::min(y + height, size_.height);
    if (x1 <= x0 || y1 <= y0) return;
    for (int32_t row = y0; row < y1; ++row) {
        const uint8_t* line = bgra + static_cast<ptrdiff_t>(row - y) * stride;
        for (int32_t col = x0; col < x1; ++col) {
            const uint8_t* pixel = line + static_cast<ptrdiff_t>(col - x) * 4;
            const int32_t alpha = pixel[3];
            if (alpha == 0) continue;
            // A scaled picture may overshoot its coverage a little.
            const int32_t b = std::min<int32_t>(pixel[0], alpha), g = std::min<int32_t>(pixel[1], alpha),
                          r = std::min<int32_t>(pixel[2], alpha);
            // The premultiplied colour's own offsets scale with its coverage.
            const Yuv shade = YuvOf(r, g, b);
            // YuvOf adds 16 and 128 at full strength, so they are replaced by their premultiplied
            // share, e.g. black at alpha 128 gives luma 16 - 16 + Scale(16, 128) = 8.
            Over(col, row, alpha, shade.y - 16 + Scale(16, alpha), shade.u - 128 + Scale(128, alpha),
                 shade.v - 128 + Scale(128, alpha));
        }
    }
    Grow(x0, y0, x1, y1);
}

void Overlay::Finish() {
    const int32_t halfWidth = size_.width / 2;
    // Each 2x2 block lies within the picture because the box's edges are even and no greater than
    // the even part of its size.
    for (int32_t row = top_; row < bottom_; row += 2) {
        for (int32_t col = left_; col < right_; col += 2) {
            const size_t at = Area(row, size_.width) + static_cast<size_t>(col);
            const size_t below = at + static_cast<size_t>(size_.width);
            const size_t half = Area(row / 2, halfWidth) + static_cast<size_t>(col / 2);
            auto average = [&](const std::vector<uint8_t>& plane) {
                // Rounded mean of the four samples.
                return static_cast<uint8_t>((plane[at] + plane[at + 1] + plane[below] + plane[below + 1] + 2) / 4);
            };
            halfU_[half] = average(u_);
            halfV_[half] = average(v_);
            halfA_[half] = average(a_);
        }
    }
}

void Overlay::BlendOnto(uint8_t* yv12) const {
    // Nothing drawn leaves the picture as it was.
    if (Empty()) return;
    const size_t area = Area(size_.width, size_.height);
    const int32_t halfWidth = size_.width / 2;
    // YV12 stores V before U.
    uint8_t* planeV = yv12 + area;
    uint8_t* planeU = planeV + Area(halfWidth, size_.height / 2);
    for (int32_t row = top_; row < bottom_; ++row) {
        for (int32_t col = left_; col < right_; ++col) {
            const size_t at = Area(row, size_.width) + static_cast<size_t>(col);
            // Luma blends per pixel only where covered; chroma below uses the averaged coverage of
            // each block.
            if (a_[at] != 0)
                yv12[at] = Byte(y_[at] + Scale(yv12[at], 255 - a_[at]));
        }
    }
    for (int32_t row = top_ / 2; row < bottom_ / 2; ++row) {
        for (int32_t col = left_ / 2; col < right_ / 2; ++col) {
            const size_t at = Area(row, halfWidth) + static_cast<size_t>(col);
            const int32_t keep = 255 - halfA_[at];
            // Blocks with no coverage keep their chroma unchanged.
            if (keep == 255) continue;
            planeU[at] = Byte(halfU_[at] + Scale(planeU[at], keep));
            planeV[at] = Byte(halfV_[at] + Scale(planeV[at], keep));
        }
    }
}

}  // namespace subtitles
