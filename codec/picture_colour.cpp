/*
 * Converts one picture held in YV12, YUY2, 32-bit BGR or 24-bit BGR into separate Y, V and U
 * planes at 4:2:0. Every converter walks the picture in 2x2 blocks, writing four luma samples and
 * one U and one V per block. ConvertToYv12 picks the converter from the layout and refuses sizes
 * the pairwise loops cannot cover.
 */
#include "codec/picture_colour.h"

#include <cstddef>
#include <cstring>

namespace codec {
namespace {

using media::PictureLayout;
using media::Yv12Planes;

inline uint8_t LumaOf(int r, int g, int b) {
    // Coefficients scaled by 256 give studio-range luma: white (255, 255, 255) gives 220 x 255 >>
    // 8 = 219, plus 16 makes 235; black gives 16.
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b) >> 8) + 16);
}

// `bytesPerPixel` is 4 (B, G, R, unused) or 3 (B, G, R).
void RgbToYv12(const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height,
               int32_t bytesPerPixel, const Yv12Planes& dst) {
    for (int32_t row = 0; row < height; row += 2) {
        const uint8_t* upper = src + static_cast<ptrdiff_t>(row) * srcPitch;
        const uint8_t* lower = upper + srcPitch;
        uint8_t* yUpper = dst.y + static_cast<ptrdiff_t>(row) * dst.yPitch;
        uint8_t* yLower = yUpper + dst.yPitch;
        uint8_t* v = dst.v + static_cast<ptrdiff_t>(row / 2) * dst.chromaPitch;
        uint8_t* u = dst.u + static_cast<ptrdiff_t>(row / 2) * dst.chromaPitch;
        for (int32_t col = 0; col < width; col += 2) {
            const uint8_t* block[4] = {upper + col * bytesPerPixel,
                                       upper + (col + 1) * bytesPerPixel,
                                       lower + col * bytesPerPixel,
                                       lower + (col + 1) * bytesPerPixel};
            uint8_t* luma[4] = {yUpper + col, yUpper + col + 1, yLower + col, yLower + col + 1};
            int rs = 0, gs = 0, bs = 0;
            for (int i = 0; i < 4; ++i) {
                // Pixel bytes come in B, G, R order, so the red value is the third byte.
                const int b = block[i][0], g = block[i][1], r = block[i][2];
                *luma[i] = LumaOf(r, g, b);
                rs += r;
                gs += g;
                bs += b;
            }
            // rs, gs and bs are sums of four pixels, so the shift by 10 divides by both the 256
            // scale and the 4 samples; any grey, such as sums of 1020 each, has coefficients
            // summing to 0 and gives 128.
            u[col / 2] = static_cast<uint8_t>(((-38 * rs - 74 * gs + 112 * bs) >> 10) + 128);
            v[col / 2] = static_cast<uint8_t>(((112 * rs - 94 * gs - 18 * bs) >> 10) + 128);
        }
    }
}

// Bytes Y0 U Y1 V per pixel pair; the chroma of two rows is averaged.
void Yuy2ToYv12(const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height,
                const Yv12Planes& dst) {
    for (int32_t row = 0; row < height; row += 2) {
        const uint8_t* upper = src + static_cast<ptrdiff_t>(row) * srcPitch;
        const uint8_t* lower = upper + srcPitch;
        uint8_t* yUpper = dst.y + static_cast<ptrdiff_t>(row) * dst.yPitch;
        uint8_t* yLower = yUpper + dst.yPitch;
        uint8_t* v = dst.v + static_cast<ptrdiff_t>(row / 2) * dst.chromaPitch;
        uint8_t* u = dst.u + static_cast<ptrdiff_t>(row / 2) * dst.chromaPitch;
        for (int32_t col = 0; col < width; col += 2) {
            const uint8_t* a = upper + col * 2;
            const uint8_t* b = lower + col * 2;
            yUpper[col] = a[0];
            yUpper[col + 1] = a[2];
            yLower[col] = b[0];
            yLower[col + 1] = b[2];
            // The rounded average of the two rows' chroma: 100 and 101 give (201 + 1) >> 1 = 101.
            u[col / 2] = static_cast<uint8_t>((a[1] + b[1] + 1) >> 1);
            v[col / 2] = static_cast<uint8_t>((a[3] + b[3] + 1) >> 1);
        }
    }
}

void CopyPlane(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
               int32_t width, int32_t height) {
    // Only width bytes of each row are copied, so padding beyond width in a destination row is
    // left as it was.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(dst + static_cast<ptrdiff_t>(row) * dstPitch,
                    src + static_cast<ptrdiff_t>(row) * srcPitch, static_cast<size_t>(width));
}

void Yv12ToYv12(const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height,
                const Yv12Planes& dst) {
    // The source is one contiguous YV12 picture: a 640 x 480 picture with pitch 640 has V at byte
    // 307200 and U at byte 307200 + 320 x 240 = 384000, with chroma rows of pitch 320.
    const int32_t chromaPitch = srcPitch / 2;
    const uint8_t* v = src + static_cast<ptrdiff_t>(srcPitch) * height;
    const uint8_t* u = v + static_cast<ptrdiff_t>(chromaPitch) * (height / 2);
    CopyPlane(src, srcPitch, dst.y, dst.yPitch, width, height);
    CopyPlane(v, chromaPitch, dst.v, dst.chromaPitch, width / 2, height / 2);
    CopyPlane(u, chromaPitch, dst.u, dst.chromaPitch, width / 2, height / 2);
}

}  // namespace

bool ConvertToYv12(PictureLayout format, const uint8_t* src, int32_t srcPitch, int32_t width,
                   int32_t height, const Yv12Planes& dst) {
    // The converters read row + 1 and col + 1 in every step, so only positive, even sizes are
    // accepted, and nothing is written otherwise.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return false;
    switch (format) {
        case PictureLayout::Yv12: Yv12ToYv12(src, srcPitch, width, height, dst); return true;
        case PictureLayout::Yuy2: Yuy2ToYv12(src, srcPitch, width, height, dst); return true;
        case PictureLayout::Rgb32: RgbToYv12(src, srcPitch, width, height, 4, dst); return true;
        case PictureLayout::Rgb24: RgbToYv12(src, srcPitch, width, height, 3, dst); return true;
        // A layout outside the four known ones leaves the destination planes untouched.
        default: return false;
    }
}

}  // namespace codec
