// The thumbnail's RGB working picture and its file name.
#include <algorithm>
#include <filesystem>

#include "convert/thumbnail_writer.h"

namespace engine {

// Only the last dot of the file name counts and folder names are left alone: "/out/a.b.mp4" gives
// "/out/a.b.THM".
std::string ThumbnailPathOf(const std::string& outputPath) {
    std::filesystem::path p(outputPath);
    std::string name = p.filename().string();
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return (p.parent_path() / (name + ".THM")).string();
}

namespace {
uint8_t Clamp(float v) {
    // Truncates rather than rounds, so 254.9 becomes 254 and any negative value becomes 0.
    int32_t i = static_cast<int32_t>(v);  // truncation toward zero
    return static_cast<uint8_t>(std::clamp(i, 0, 255));
}
}  // namespace

std::vector<uint8_t> RgbFromYv12Thumb(const uint8_t* yv12) {
    constexpr size_t w = kThumbWidth, h = kThumbHeight;
    const uint8_t* yPlane = yv12;
    // The V plane follows the 160x120 Y plane at byte 19200; U follows the 80x60 V plane at byte
    // 24000.
    const uint8_t* vPlane = yv12 + w * h;
    const uint8_t* uPlane = vPlane + (w / 2) * (h / 2);
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t r = 0; r < h; ++r) {
        for (size_t c = 0; c < w; ++c) {
            // Y of 16 maps to black; with neutral chroma, Y of 235 gives 1.164 * 219 = 254.9,
            // stored as 254.
            const float y = static_cast<float>(yPlane[r * w + c]) - 16.0f;
            // Each chroma sample covers a 2x2 block of pixels, at row r/2 and column c/2 of the
            // 80-wide plane.
            const float v = static_cast<float>(vPlane[(r / 2) * (w / 2) + c / 2]) - 128.0f;
            const float u = static_cast<float>(uPlane[(r / 2) * (w / 2) + c / 2]) - 128.0f;
            uint8_t* px = &rgb[(r * w + c) * 3];
            px[0] = Clamp(1.164f * y + 1.596f * v);
            px[1] = Clamp(1.164f * y - 0.813f * v - 0.391f * u);
            px[2] = Clamp(1.164f * y + 2.018f * u);
        }
    }
    return rgb;
}

std::vector<uint8_t> RgbFromRgb32Thumb(const uint8_t* rgb32) {
    constexpr size_t pixels = static_cast<size_t>(kThumbWidth) * kThumbHeight;
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        // The source holds B, G, R, X per pixel: the order is reversed and the fourth byte
        // dropped.
        rgb[i * 3 + 0] = rgb32[i * 4 + 2];
        rgb[i * 3 + 1] = rgb32[i * 4 + 1];
        rgb[i * 3 + 2] = rgb32[i * 4 + 0];
    }
    return rgb;
}

}  // namespace engine
