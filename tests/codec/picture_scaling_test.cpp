// Compares the converter's scaling of a natural picture with the scaling
// the ffmpeg tool does with the same library: each result is scaled back to
// the source size by the tool and compared with the source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/picture_converter.h"
#include "tests/codec/picture_test_support.h"
#include "tests/support/test_support.h"

namespace codec {
namespace {

using codec_test::Yv12View;
using codec_test::kRgb24;
using codec_test::kRgb32;
using codec_test::kYuy2;
using codec_test::kYv12;
using media::PictureLayout;
using testing_support::MakeMedia;
using testing_support::ReadFile;

constexpr int32_t kSrcWidth = 640, kSrcHeight = 480;

std::string SizeText(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

struct ScalingCase {
    const char* name;
    PictureLayout format;         // of the source handed to the converter
    const char* rawFormat;  // the same layout in the ffmpeg tool's terms
    int32_t dstWidth, dstHeight;
    int32_t top, bottom, left, right;
};

class Scaling : public ::testing::TestWithParam<ScalingCase> {
protected:
    // Scales a raw picture file with the ffmpeg tool (bicubic) and returns
    // the result as YV12.
    std::vector<uint8_t> Scale(const std::filesystem::path& in, const char* format, int32_t w,
                               int32_t h, int32_t toW, int32_t toH, const std::string& name) {
        if (!MakeMedia({"-f", "rawvideo", "-pix_fmt", format, "-s", SizeText(w, h), "-i",
                        in.string(), "-vf",
                        "scale=" + std::to_string(toW) + ":" + std::to_string(toH) +
                            ":flags=bicubic",
                        "-pix_fmt", "yuv420p", "-f", "rawvideo"},
                       dir_ / name))
            return {};
        return codec_test::I420ToYv12(ReadFile(dir_ / name), toW, toH);
    }

    testing_support::TempDir dir_;
};

TEST_P(Scaling, LosesNoMoreThanTheLibrarysOwnBicubicScaling) {
    const ScalingCase& c = GetParam();
    const std::filesystem::path sourceFile = dir_ / "source.raw";
    // A detailed test pattern with a little noise stands in for a natural
    // picture.
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=s=640x480:r=25", "-vf",
                           "noise=alls=12:allf=u", "-frames:v", "1", "-pix_fmt", c.rawFormat, "-f",
                           "rawvideo"},
                          sourceFile));
    const std::string raw = ReadFile(sourceFile);
    std::vector<uint8_t> source(raw.begin(), raw.end());
    if (c.format == kYv12) source = codec_test::I420ToYv12(raw, kSrcWidth, kSrcHeight);
    ASSERT_FALSE(source.empty());

    // The source as 4:2:0 at its own size, and the library's scaling of it.
    const int32_t innerWidth = c.dstWidth - c.left - c.right;
    const int32_t innerHeight = c.dstHeight - c.top - c.bottom;
    const std::vector<uint8_t> truth =
        Scale(sourceFile, c.rawFormat, kSrcWidth, kSrcHeight, kSrcWidth, kSrcHeight, "truth");
    const std::vector<uint8_t> reference =
        Scale(sourceFile, c.rawFormat, kSrcWidth, kSrcHeight, innerWidth, innerHeight, "ref");
    ASSERT_FALSE(truth.empty());
    ASSERT_FALSE(reference.empty());

    PictureConverter converter;
    // The tool's pictures are top-down: flip 1 keeps RGB rows as stored.
    const bool rgb = c.format == kRgb32 || c.format == kRgb24;
    ASSERT_EQ(converter.Init({{kSrcWidth, kSrcHeight}, c.format, {c.dstWidth, c.dstHeight}, {c.top, c.bottom, c.left, c.right}, rgb}),
              kYv12);
    const uint8_t* out = nullptr;
    const int32_t bytesPerPixel = c.format == kRgb32   ? 4
                                  : c.format == kRgb24 ? 3
                                  : c.format == kYuy2  ? 2
                                                              : 1;
    ASSERT_EQ(converter.Convert(source.data(), kSrcWidth * bytesPerPixel, &out),
              c.dstWidth * c.dstHeight * 3 / 2);

    // Our inner rectangle as a file of its own (planes Y, U, V).
    const Yv12View ours{out, c.dstWidth, c.dstHeight};
    std::string inner;
    for (int32_t y = 0; y < innerHeight; ++y)
        for (int32_t x = 0; x < innerWidth; ++x) inner += char(ours.Y(c.left + x, c.top + y));
    for (bool u : {true, false})
        for (int32_t y = 0; y < innerHeight / 2; ++y)
            for (int32_t x = 0; x < innerWidth / 2; ++x) {
                const int32_t cx = c.left / 2 + x, cy = c.top / 2 + y;
                inner += char(u ? ours.U(cx, cy) : ours.V(cx, cy));
            }
    testing_support::WriteFile(dir_ / "ours.yuv", inner);
    const std::vector<uint8_t> oursBack = Scale(dir_ / "ours.yuv", "yuv420p", innerWidth,
                                                innerHeight, kSrcWidth, kSrcHeight, "ours-back");
    const std::vector<uint8_t> referenceBack = Scale(dir_ / "ref", "yuv420p", innerWidth,
                                                     innerHeight, kSrcWidth, kSrcHeight, "ref-back");
    ASSERT_FALSE(oursBack.empty());
    ASSERT_FALSE(referenceBack.empty());

    const double oursPsnr = codec_test::Psnr(oursBack.data(), truth.data(), truth.size());
    const double referencePsnr = codec_test::Psnr(referenceBack.data(), truth.data(), truth.size());
    EXPECT_GT(oursPsnr, referencePsnr - 0.5)
        << "ours " << oursPsnr << " dB, library " << referencePsnr << " dB";
    // Same filter, same library: the two scaled pictures are close, which
    // also rules out misplaced or swapped planes.
    const double oursToReference = codec_test::PsnrOfRect(
        ours, c.left, c.top, Yv12View{reference.data(), innerWidth, innerHeight});
    EXPECT_GT(oursToReference, 40.0);
}

INSTANTIATE_TEST_SUITE_P(
    Converter, Scaling,
    ::testing::Values(
        ScalingCase{"Rgb32Half", kRgb32, "bgra", 320, 240, 0, 0, 0, 0},
        ScalingCase{"Yv12Half", kYv12, "yuv420p", 320, 240, 0, 0, 0, 0},
        ScalingCase{"Rgb24Letterbox", kRgb24, "bgr24", 320, 240, 30, 30, 0, 0},
        ScalingCase{"Yuy2Pillarbox", kYuy2, "yuyv422", 368, 208, 0, 0, 46, 46},
        ScalingCase{"Yv12EnlargedPillarbox", kYv12, "yuv420p", 1024, 576, 0, 0, 128,
                    128}),
    codec_test::CaseName());

}  // namespace
}  // namespace codec
