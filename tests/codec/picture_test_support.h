// Helpers for looking at 4:2:0 pictures in the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/picture_layout.h"

namespace codec_test {

constexpr media::PictureLayout kYv12 = media::PictureLayout::Yv12;
constexpr media::PictureLayout kYuy2 = media::PictureLayout::Yuy2;
constexpr media::PictureLayout kRgb32 = media::PictureLayout::Rgb32;
constexpr media::PictureLayout kRgb24 = media::PictureLayout::Rgb24;

// A YV12 picture in memory: Y plane, then V, then U (each chroma plane half
// the width and height).
struct Yv12View {
    const uint8_t* data;
    int32_t width;
    int32_t height;

    uint8_t Y(int32_t x, int32_t y) const { return data[y * width + x]; }
    uint8_t V(int32_t cx, int32_t cy) const { return data[width * height + cy * (width / 2) + cx]; }
    uint8_t U(int32_t cx, int32_t cy) const {
        return data[width * height * 5 / 4 + cy * (width / 2) + cx];
    }
};

// Planes Y, U, V as the ffmpeg tool writes "yuv420p" reordered to Y, V, U.
std::vector<uint8_t> I420ToYv12(const std::string& i420, int32_t width, int32_t height);

// Peak signal-to-noise ratio in dB of two byte runs of equal length
// (99 for identical runs).
double Psnr(const uint8_t* a, const uint8_t* b, size_t count);

// PSNR of the rectangle of `a` whose top left corner is (x, y) (even) and
// whose size is that of `b`, over luma and chroma.
double PsnrOfRect(const Yv12View& a, int32_t x, int32_t y, const Yv12View& b);

}  // namespace codec_test

namespace codec_test {

// Test name of a table row that carries a `name`.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& row) const {
        return row.param.name;
    }
};

}  // namespace codec_test
