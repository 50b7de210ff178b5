// A file's cover picture: its size read before it is decoded, decoded at a
// reduced size where its decoder can, and left out with a note over the
// pixel limit. Pictures made by the ffmpeg tool, flat green.
#include <gtest/gtest.h>

#include <span>

#include "convert/file_picture.h"
#include "media/av_handles.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

std::vector<uint8_t> Bytes(const fs::path& file) {
    const std::string text = testing_support::ReadFile(file);
    return {text.begin(), text.end()};
}

// The mean red, green and blue of a picture.
std::array<double, 3> Mean(const RgbPicture& picture) {
    std::array<double, 3> sum{};
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        for (size_t c = 0; c < 3; ++c) sum[c] += picture.rgb[i + c];
    const double pixels = static_cast<double>(picture.rgb.size() / 3);
    for (double& s : sum) s /= pixels;
    return sum;
}

struct CoverCase {
    const char* name;       // its file, made by ffmpeg
    const char* pixels;     // ffmpeg's pixel format for it
    media::PictureSize size;
    media::PictureSize decodedAt;  // 0x0: not decoded
    media::PictureSize fitted;     // within the iPod's 320x240; 0x0: left out
    bool noted;                    // left out with a note
};

std::ostream& operator<<(std::ostream& out, const CoverCase& c) { return out << c.name; }

class CoverSize : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoverSize, IsReadFirstAndTheCoverDecodedSmallOrLeftOut) {
    const CoverCase& c = GetParam();
    testing_support::TempDir dir;
    const fs::path file = dir / c.name;
    ASSERT_TRUE(testing_support::MakeMedia(
        {"-f", "lavfi", "-i",
         "color=c=green:size=" + std::to_string(c.size.width) + "x" + std::to_string(c.size.height), "-frames:v",
         "1", "-pix_fmt", c.pixels},
        file));
    const bool jpeg = file.extension() == ".jpg";
    const std::vector<uint8_t> bytes = Bytes(file);
    const Cover cover = DecodedCover(bytes, jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG, kIpodPictureBox);

    EXPECT_EQ(cover.size.width, c.size.width);
    EXPECT_EQ(cover.size.height, c.size.height);
    EXPECT_EQ(cover.decodedSize.width, c.decodedAt.width);
    EXPECT_EQ(cover.decodedSize.height, c.decodedAt.height);
    ASSERT_EQ(cover.picture.has_value(), c.fitted.width > 0);
    if (cover.picture) {
        EXPECT_EQ(cover.picture->size.width, c.fitted.width);
        EXPECT_EQ(cover.picture->size.height, c.fitted.height);
        const std::array<double, 3> mean = Mean(*cover.picture);
        EXPECT_LT(mean[0], 30);
        EXPECT_GT(mean[1], 100);
        EXPECT_LT(mean[2], 30);
    }
    if (c.noted) {
        EXPECT_EQ(cover.note, "without the cover picture: " + std::to_string(c.size.width) + "x" +
                                  std::to_string(c.size.height) + " is over the limit of 4096x3072 pixels");
    } else {
        EXPECT_EQ(cover.note, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CoverSize,
    ::testing::Values(
        // JPEG: decoded at a half, a quarter or an eighth a side, never
        // smaller than the picture it gives.
        CoverCase{"huge.jpg", "yuvj444p", {8000, 8000}, {0, 0}, {0, 0}, true},
        CoverCase{"wide.jpg", "yuvj420p", {5000, 2000}, {625, 250}, {320, 128}, false},
        CoverCase{"eighth.jpg", "yuvj420p", {2560, 1920}, {320, 240}, {320, 240}, false},
        CoverCase{"quarter.jpg", "yuvj444p", {1000, 1000}, {250, 250}, {240, 240}, false},
        CoverCase{"whole.jpg", "yuvj420p", {300, 200}, {300, 200}, {300, 200}, false},
        CoverCase{"limit.jpg", "yuvj420p", {4096, 3072}, {512, 384}, {320, 240}, false},
        // PNG: no reduced decoding; the limit holds all the same.
        CoverCase{"square.png", "rgb24", {1000, 1000}, {1000, 1000}, {240, 240}, false},
        CoverCase{"huge.png", "rgb24", {4200, 4200}, {0, 0}, {0, 0}, true}),
    [](const ::testing::TestParamInfo<CoverCase>& p) {
        std::string name = p.param.name;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

TEST(CoverSize, WhatIsNoPictureGivesNothing) {
    const std::string text = "not a picture at all";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    for (const int32_t codec : {int32_t{AV_CODEC_ID_MJPEG}, int32_t{AV_CODEC_ID_PNG}}) {
        const Cover cover = DecodedCover(bytes, codec, kIpodPictureBox);
        EXPECT_FALSE(cover.picture);
        EXPECT_EQ(cover.note, "");
    }
}

}  // namespace
