/*
 * Checks how a thumbnail's name is derived, how 160x120 YV12 and RGB32 pictures become packed RGB,
 * and how WriteJpeg and WriteThumbnail produce the .THM picture. Written JPEGs are read back
 * through libjpeg with an error handler that jumps out, so a bad file makes DecodeJpeg return
 * false instead of ending the test process. The band means over decoded rows stay clear of the
 * middle rows, where the two halves of each picture can blend.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <jpeglib.h>

#include "convert/thumbnail_writer.h"
#include "tests/support/test_support.h"

using namespace engine;

// Only the file name's last extension is replaced. Dots in folder names stay, and a name with no
// extension gets .THM appended.
TEST(ThumbnailPath, ExtensionOfTheFileNameReplaced) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"/o/100MNV01/clip.mp4", "/o/100MNV01/clip.THM"},
        {"/o/my.dir/noext", "/o/my.dir/noext.THM"},
        {"/o/a.b.mp4", "/o/a.b.THM"},
    };
    for (auto c : cases) EXPECT_EQ(ThumbnailPathOf(c.in), c.out);
}

namespace {
// The layout is the Y plane of width×height bytes, then V, then U, each a quarter of Y. At 160x120
// that is Y 0–19199, V up to 24000, and U up to 28800.
std::vector<uint8_t> FlatYv12(uint8_t y, uint8_t v, uint8_t u) {
    std::vector<uint8_t> p(kThumbWidth * kThumbHeight * 3 / 2, y);
    std::fill(p.begin() + kThumbWidth * kThumbHeight, p.begin() + kThumbWidth * kThumbHeight * 5 / 4, v);
    std::fill(p.begin() + kThumbWidth * kThumbHeight * 5 / 4, p.end(), u);
    return p;
}
}  // namespace

// Y 235 with neutral chroma gives 254 rather than 255, so results truncate. 16 maps to 0, and 255
// is clamped at 255.
TEST(ThumbnailColours, FormulasTruncateAndClamp) {
    struct Case { uint8_t y, v, u, r, g, b; } cases[] = {
        {235, 128, 128, 254, 254, 254},
        {16, 128, 128, 0, 0, 0},
        {255, 128, 128, 255, 255, 255},
        {81, 239, 90, 252, 0, 0},   // pure red as the converter makes it; blue -1.02 clamps
    };
    for (auto c : cases) {
        std::vector<uint8_t> rgb = RgbFromYv12Thumb(FlatYv12(c.y, c.v, c.u).data());
        // 160×120 pixels at three bytes each is 57600 bytes, so byte 57599 is the blue of the last
        // pixel and should match the flat colour.
        ASSERT_EQ(rgb.size(), 57600u);
        EXPECT_EQ(rgb[0], c.r) << int(c.y);
        EXPECT_EQ(rgb[1], c.g) << int(c.y);
        EXPECT_EQ(rgb[2], c.b) << int(c.y);
        EXPECT_EQ(rgb[57599], c.b);
    }
}

// Each pixel is stored B,G,R,X as 10,20,30,99. The output must read 30,20,10, with the fourth byte
// dropped.
TEST(ThumbnailColours, Rgb32BytesReordered) {
    std::vector<uint8_t> bgrx(kThumbWidth * kThumbHeight * 4);
    for (size_t i = 0; i < bgrx.size(); i += 4) {
        bgrx[i] = 10; bgrx[i + 1] = 20; bgrx[i + 2] = 30; bgrx[i + 3] = 99;
    }
    std::vector<uint8_t> rgb = RgbFromRgb32Thumb(bgrx.data());
    EXPECT_EQ(rgb[0], 30);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 10);
    EXPECT_EQ(rgb[rgb.size() - 1], 10);
}

namespace {
struct Decoded {
    int width = 0, height = 0;
    bool allQuantOnes = true;
    std::vector<uint8_t> rgb;
};

struct DecodeErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// This replaces libjpeg's default error_exit, which ends the process, with a jump back to
// DecodeJpeg's setjmp. The cast works because pub is DecodeErrors's first member.
extern "C" void DecodeFail(j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeErrors*>(c->err)->jump, 1); }

bool DecodeJpeg(const std::string& path, Decoded& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    DecodeErrors errors;
    jpeg_decompress_struct d{};
    d.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = DecodeFail;
    // A nonzero return comes only from DecodeFail's jump. The decompressor is destroyed and the
    // file closed before reporting failure.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // The header is read first so the quantisation tables are loaded. All entries being 1 is what
    // quality 100 gives with libjpeg's standard tables.
    for (int t = 0; t < NUM_QUANT_TBLS; ++t)
        if (d.quant_tbl_ptrs[t])
            for (int k = 0; k < DCTSIZE2; ++k) out.allQuantOnes &= d.quant_tbl_ptrs[t]->quantval[k] == 1;
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    out.width = static_cast<int>(d.output_width);
    out.height = static_cast<int>(d.output_height);
    out.rgb.resize(static_cast<size_t>(out.width * out.height * 3));
    // Decodes one scanline at a time straight into its row of the RGB buffer, at three bytes per
    // pixel.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out.rgb[d.output_scanline * static_cast<size_t>(out.width) * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return true;
}
}  // namespace

// Pixel 0 in the white half must decode near 255, and row 10, column 150 in the black half near 0.
TEST(ThumbnailJpeg, QualityHundredWithBaselineTables) {
    testing_support::TempDir dir;
    // Left half white, right half black.
    std::vector<uint8_t> rgb(kThumbWidth * kThumbHeight * 3, 0);
    for (int r = 0; r < kThumbHeight; ++r)
        for (int c = 0; c < kThumbWidth / 2; ++c)
            for (int k = 0; k < 3; ++k) rgb[(r * kThumbWidth + c) * 3 + k] = 255;
    std::string path = (dir / "clip.THM").string();
    ASSERT_TRUE(WriteJpeg(path, rgb.data(), kThumbWidth, kThumbHeight));
    Decoded d;
    ASSERT_TRUE(DecodeJpeg(path, d));
    EXPECT_EQ(d.width, 160);
    EXPECT_EQ(d.height, 120);
    EXPECT_TRUE(d.allQuantOnes);
    EXPECT_GE(d.rgb[0], 250);
    EXPECT_LE(d.rgb[(10 * 160 + 150) * 3], 5);
}

// /dev/full opens but fails every write, so WriteJpeg must catch write errors; this check runs
// only where the device exists. A missing folder fails at open. A width of 0 takes libjpeg's error
// path and must leave no file. The last call shows writing still works after those failures.
TEST(ThumbnailJpeg, WriteErrorsAbandonThePictureAndTheProcessGoesOn) {
    std::vector<uint8_t> rgb(kThumbWidth * kThumbHeight * 3, 128);
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(WriteJpeg("/dev/full", rgb.data(), 160, 120));
    }
    testing_support::TempDir dir;
    EXPECT_FALSE(WriteJpeg((dir / "missing" / "x.THM").string(), rgb.data(), 160, 120));
    // A size the library refuses ends in its error handler, not in exit().
    EXPECT_FALSE(WriteJpeg((dir / "zero.THM").string(), rgb.data(), 0, 120));
    EXPECT_FALSE(std::filesystem::exists(dir / "zero.THM"));
    EXPECT_TRUE(WriteJpeg((dir / "ok.THM").string(), rgb.data(), 160, 120));
}

namespace {
// Mean of one colour component over a band of rows of a decoded thumbnail.
double BandMean(const Decoded& d, int firstRow, int lastRow, int component) {
    // Averages every column of rows firstRow through lastRow inclusive. An empty band gives 0
    // instead of dividing by zero.
    double sum = 0;
    int n = 0;
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 0; c < d.width; ++c, ++n) sum += d.rgb[size_t((r * d.width + c) * 3 + component)];
    return n ? sum / n : 0;
}
}  // namespace

// A 320x240 source is halved to 160x120, so the boundary lands at row 60. Green, component 1, is
// sampled only in rows 0–50 and 70–119.
TEST(ThumbnailWriter, WholePictureStretchedAndUpright) {
    testing_support::TempDir dir;
    const std::string output = (dir / "clip.mp4").string();
    // 320x240 YV12: top half white, bottom half black.
    std::vector<uint8_t> yv12(320 * 240 * 3 / 2, 128);
    std::fill(yv12.begin(), yv12.begin() + 320 * 120, uint8_t{235});
    std::fill(yv12.begin() + 320 * 120, yv12.begin() + 320 * 240, uint8_t{16});
    ASSERT_TRUE(WriteThumbnail(ThumbnailPathOf(output), {yv12.data(), yv12.size(), 320, 240, media::PictureLayout::Yv12, false}));
    Decoded d;
    ASSERT_TRUE(DecodeJpeg((dir / "clip.THM").string(), d));
    EXPECT_EQ(d.width, 160);
    EXPECT_EQ(d.height, 120);
    EXPECT_GT(BandMean(d, 0, 50, 1), 245);
    EXPECT_LT(BandMean(d, 70, 119, 1), 10);
}

TEST(ThumbnailWriter, Rgb32AtThumbnailSizePassesThroughInBothRowOrders) {
    // Memory rows 0..59 blue, 60..119 red. RGB is stored bottom-up unless
    // marked top-down.
    std::vector<uint8_t> bgrx(160 * 120 * 4, 0);
    // Pixels before 160×60 set byte 0, which is blue in BGRX. The rest set byte 2, which is red.
    for (size_t i = 0; i < bgrx.size() / 4; ++i) bgrx[i * 4 + (i < 160 * 60 ? 0 : 2)] = 255;
    for (bool topDown : {false, true}) {
        testing_support::TempDir dir;
        ASSERT_TRUE(WriteThumbnail(ThumbnailPathOf((dir / "x.mp4").string()), {bgrx.data(), bgrx.size(), 160, 120, media::PictureLayout::Rgb32, topDown}));
        Decoded d;
        ASSERT_TRUE(DecodeJpeg((dir / "x.THM").string(), d));
        // In decoded RGB, red is component 0 and blue is 2. Top-down keeps the blue memory rows on
        // top, while bottom-up flips them so red is on top.
        const int top = topDown ? 2 : 0;  // the component that fills the upper half
        EXPECT_GT(BandMean(d, 0, 50, top), 240) << topDown;
        EXPECT_LT(BandMean(d, 0, 50, 2 - top), 15) << topDown;
        EXPECT_GT(BandMean(d, 70, 119, 2 - top), 240) << topDown;
    }
}

// A packed YUY2 picture, even at thumbnail size, yields no thumbnail, and no file is created.
TEST(ThumbnailWriter, PackedPictureAtThumbnailSizeGivesNone) {
    testing_support::TempDir dir;
    std::vector<uint8_t> yuy2(160 * 120 * 2, 128);
    EXPECT_FALSE(WriteThumbnail(ThumbnailPathOf((dir / "p.mp4").string()), {yuy2.data(), yuy2.size(), 160, 120, media::PictureLayout::Yuy2, false}));
    EXPECT_FALSE(std::filesystem::exists(dir / "p.THM"));
}
