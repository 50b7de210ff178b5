/*
 * Byte-level helpers for 4:2:0 test pictures: I420ToYv12 swaps the two chroma planes of a picture
 * the tool wrote, while Psnr and PsnrOfRect add up squared byte differences, over a whole run or
 * over a rectangle of a larger YV12 picture, and hand the sum to PsnrOfSquares for the conversion
 * to decibels.
 */
#include "tests/codec/picture_test_support.h"

#include <cmath>
#include <cstring>

namespace codec_test {

std::vector<uint8_t> I420ToYv12(const std::string& i420, int32_t width, int32_t height) {
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = luma / 4;
    std::vector<uint8_t> out(luma + 2 * chroma);
    // Input shorter than one picture gives an empty vector, which callers check with empty();
    // longer input is cut to the picture's size.
    if (i420.size() < out.size()) return {};
    std::memcpy(out.data(), i420.data(), luma);
    std::memcpy(out.data() + luma, i420.data() + luma + chroma, chroma);  // V
    std::memcpy(out.data() + luma + chroma, i420.data() + luma, chroma);  // U
    return out;
}

namespace {

double PsnrOfSquares(double sumOfSquares, double count) {
    // Identical data would divide by zero, so 99 dB stands for a perfect match.
    if (sumOfSquares == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * count / sumOfSquares);
}

}  // namespace

double Psnr(const uint8_t* a, const uint8_t* b, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return PsnrOfSquares(sum, double(count));
}

double PsnrOfRect(const Yv12View& a, int32_t x, int32_t y, const Yv12View& b) {
    double sum = 0, count = 0;
    for (int32_t row = 0; row < b.height; ++row)
        for (int32_t col = 0; col < b.width; ++col) {
            const double d = double(a.Y(x + col, y + row)) - double(b.Y(col, row));
            sum += d * d;
            ++count;
        }
    // Chroma offsets and sizes are halved, so x and y must be even for the chroma rectangle to sit
    // under the luma one.
    for (int32_t row = 0; row < b.height / 2; ++row)
        for (int32_t col = 0; col < b.width / 2; ++col) {
            const double dv = double(a.V(x / 2 + col, y / 2 + row)) - double(b.V(col, row));
            const double du = double(a.U(x / 2 + col, y / 2 + row)) - double(b.U(col, row));
            sum += dv * dv + du * du;
            count += 2;
        }
    return PsnrOfSquares(sum, count);
}

}  // namespace codec_test
