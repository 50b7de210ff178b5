#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "source/black_borders.h"

using source::BlackBorders;
using source::BlackEdgesOf;
using source::LumaPlane;

namespace {

// A width x height picture of video black (16) with content (luma 120 and
// some texture) inside the rectangle that leaves `bars` at its edges.
struct Picture {
    Picture(int32_t w, int32_t h, media::Bands bars, uint8_t content = 120) : width(w), height(h) {
        luma.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 16);
        for (int32_t y = bars.top; y < h - bars.bottom; ++y)
            for (int32_t x = bars.left; x < w - bars.right; ++x)
                luma[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(content + (x * 7 + y * 3) % 20);
    }
    LumaPlane plane() const { return {luma.data(), width, width, height}; }
    void Set(int32_t x, int32_t y, uint8_t v) { luma[static_cast<size_t>(y * width + x)] = v; }

    int32_t width, height;
    std::vector<uint8_t> luma;
};

media::Bands Borders(const std::vector<Picture>& pictures) {
    std::vector<LumaPlane> planes;
    for (const Picture& p : pictures) planes.push_back(p.plane());
    return BlackBorders(planes);
}

}  // namespace

TEST(BlackBorders, EdgesOfOnePicture) {
    // Noise around black and a few bright specks in the bars still count as black.
    Picture noisy(160, 120, {20, 20, 0, 0});
    std::mt19937 random(7);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 160; ++x) noisy.Set(x, y, static_cast<uint8_t>(10 + random() % 20));
    noisy.Set(50, 5, 255);
    noisy.Set(90, 110, 200);
    EXPECT_EQ(BlackEdgesOf(noisy.plane()), (media::Bands{20, 20, 0, 0}));
    EXPECT_EQ(BlackEdgesOf(Picture(160, 120, {0, 0, 21, 19}).plane()), (media::Bands{0, 0, 21, 19}));
    // A row with a bright line across a fiftieth of it and more is content.
    Picture crossed(160, 120, {20, 20, 0, 0});
    for (int32_t x = 0; x < 4; ++x) crossed.Set(x, 10, 200);
    EXPECT_EQ(BlackEdgesOf(crossed.plane()), (media::Bands{10, 20, 0, 0}));
    // Too dark to tell: less than a tenth of the picture above near black
    // (a night scene), or nothing but a dark grey just below it.
    EXPECT_EQ(BlackEdgesOf(Picture(160, 120, {50, 50, 40, 40}).plane()), std::nullopt);
    EXPECT_EQ(BlackEdgesOf(Picture(160, 120, {20, 20, 0, 0}, 12).plane()), std::nullopt);
    EXPECT_EQ(BlackEdgesOf(Picture(160, 120, {0, 0, 0, 0}).plane()), (media::Bands{0, 0, 0, 0}));
}

TEST(BlackBorders, OverTheSamples) {
    const media::Bands letterbox{30, 30, 0, 0};
    struct Case {
        const char* what;
        std::vector<Picture> samples;
        media::Bands cut;
    } cases[] = {
        {"the same borders in every sample", {{320, 240, letterbox}, {320, 240, letterbox}, {320, 240, letterbox}},
         letterbox},
        {"odd borders: rounded down to even", {{320, 240, {31, 29, 45, 3}}, {320, 240, {31, 29, 45, 3}}},
         {30, 28, 44, 2}},
        {"borders that differ: the smallest",
         {{320, 240, {52, 52, 0, 0}}, {320, 240, {30, 34, 0, 0}}, {320, 240, {52, 52, 0, 0}}},
         {30, 34, 0, 0}},
        {"one sample's content reaches the edge", {{320, 240, letterbox}, {320, 240, {0, 30, 0, 0}}},
         {0, 30, 0, 0}},
        {"dark samples left out",
         {{320, 240, {100, 100, 140, 140}}, {320, 240, letterbox}, {320, 240, {0, 0, 0, 0}, 10},
          {320, 240, letterbox}},
         letterbox},
        {"at most 40 % per edge", {{320, 240, {0, 0, 150, 0}}, {320, 240, {0, 0, 150, 0}}}, {0, 0, 128, 0}},
        {"one trusted sample is not enough", {{320, 240, letterbox}, {320, 240, {0, 0, 0, 0}, 10}}, {}},
        {"all black", {{320, 240, {0, 0, 0, 0}, 0}, {320, 240, {0, 0, 0, 0}, 0}}, {}},
        {"no samples", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Borders(c.samples), c.cut) << c.what;
}
