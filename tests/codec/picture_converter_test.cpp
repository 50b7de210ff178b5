/*
 * Tests PictureConverter, which takes a source picture in YV12, YUY2, 24-bit or 32-bit RGB and
 * either hands it back in its own layout or turns it into a YV12 picture of the target size,
 * scaled into an inner rectangle with black bands around it. Init is called once with the source
 * size and layout, the target size, the band widths and a flip flag, and it returns the output
 * layout or nullopt. Convert then takes a contiguous picture and its row stride and gives back a
 * pointer and a byte count. ConvertPlanes does the same from separate padded planes. Results are
 * read through Yv12View.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/picture_converter.h"
#include "tests/codec/picture_test_support.h"

namespace codec {
namespace {

using codec_test::Yv12View;
using codec_test::kRgb24;
using codec_test::kRgb32;
using codec_test::kYuy2;
using codec_test::kYv12;
using media::PictureLayout;

// A packed picture filled with one pixel value (B, G, R[, X] or Y0 U Y1 V).
std::vector<uint8_t> SolidPacked(PictureLayout format, int32_t width, int32_t height,
                                 std::vector<uint8_t> pixel) {
    // For RGB the given pixel is cut to bpp bytes, so a four-byte value also serves 24-bit. For
    // example, kRgb24 with {255, 255, 255, 0} repeats 255, 255, 255. YUY2 keeps all four bytes
    // because one Y0 U Y1 V group covers two pixels.
    const size_t bpp = static_cast<size_t>(media::PixelBytes(format));
    if (format != kYuy2) pixel.resize(bpp);
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * bpp);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = pixel[i % pixel.size()];
    return picture;
}

// ---- Pass-through -------------------------------------------------------

struct PassThroughCase {
    const char* name;
    PictureLayout format;
    // Non-zero sets the flip flag passed to Init.
    int32_t flip;
    // Expected size for 320 x 240: 115200 is 320*240*3/2 for YV12, 153600 is two bytes a pixel for
    // YUY2, and 307200 and 230400 are four and three bytes a pixel for RGB.
    int32_t bytes;
    bool reordered;  // rows come out in the opposite order
};

class PassThrough : public ::testing::TestWithParam<PassThroughCase> {};

TEST_P(PassThrough, GivesTheFormatTheByteCountAndTheRowOrder) {
    const PassThroughCase& c = GetParam();
    constexpr int32_t w = 320, h = 240;
    // Values stay within a byte: luma rows give 0 to 239, and chroma rows give 100 to 219 in the
    // first plane and 110 to 229 in the second.
    std::vector<uint8_t> source(static_cast<size_t>(c.bytes));
    // Every row of every plane carries its own number; the planes differ.
    const int32_t rowBytes = w * media::PixelBytes(c.format);
    if (c.format == kYv12) {
        for (int32_t row = 0; row < h; ++row) std::memset(&source[row * w], row, w);
        for (int32_t plane = 0; plane < 2; ++plane)
            for (int32_t row = 0; row < h / 2; ++row)
                std::memset(&source[w * h + plane * (w * h / 4) + row * (w / 2)],
                            100 + plane * 10 + row, w / 2);
    } else {
        for (int32_t row = 0; row < h; ++row) std::memset(&source[row * rowBytes], row, rowBytes);
    }

    PictureConverter converter;
    // Same size and no bands: Init must report the source's own layout, so no conversion to YV12
    // happens.
    ASSERT_EQ(converter.Init({{w, h}, c.format, {w, h}, {}, c.flip != 0}), c.format);
    const uint8_t* out = nullptr;
    ASSERT_EQ(converter.Convert(source.data(), rowBytes, &out), c.bytes);
    ASSERT_NE(out, nullptr);
    // When no reordering is needed, the converter returns the caller's pointer instead of a copy,
    // and there is nothing more to check.
    if (!c.reordered) {
        EXPECT_EQ(out, source.data()) << "the caller's own picture is handed back";
        return;
    }
    EXPECT_NE(out, source.data());
    if (c.format == kYv12) {
        // Output row r must hold what source row h-1-r held. The chroma check reads the last byte
        // of each half-width row, and the packed check reads the first and last bytes, so whole
        // rows are covered.
        for (int32_t row = 0; row < h; ++row) ASSERT_EQ(out[row * w], h - 1 - row) << row;
        for (int32_t plane = 0; plane < 2; ++plane)
            for (int32_t row = 0; row < h / 2; ++row)
                ASSERT_EQ(out[w * h + plane * (w * h / 4) + row * (w / 2) + w / 2 - 1],
                          100 + plane * 10 + (h / 2 - 1 - row))
                    << "plane " << plane << " row " << row;
    } else {
        for (int32_t row = 0; row < h; ++row) {
            ASSERT_EQ(out[row * rowBytes], h - 1 - row) << row;
            ASSERT_EQ(out[row * rowBytes + rowBytes - 1], h - 1 - row) << row;
        }
    }
}

// RGB counts as bottom-up when flip is 0, so the unflipped RGB cases are reordered and flipped
// RGB32 comes back untouched; for YV12 and YUY2 it is the other way round.
INSTANTIATE_TEST_SUITE_P(
    Converter, PassThrough,
    ::testing::Values(PassThroughCase{"Yv12", kYv12, 0, 115200, false},
                      PassThroughCase{"Yv12Flipped", kYv12, 1, 115200, true},
                      PassThroughCase{"Yuy2", kYuy2, 0, 153600, false},
                      PassThroughCase{"Yuy2Flipped", kYuy2, 1, 153600, true},
                      PassThroughCase{"Rgb32BottomUp", kRgb32, 0, 307200, true},
                      PassThroughCase{"Rgb32Flipped", kRgb32, 1, 307200, false},
                      PassThroughCase{"Rgb24BottomUp", kRgb24, 0, 230400, true}),
    codec_test::CaseName());

// ---- Colour formulas ----------------------------------------------------

TEST(Converter, PureRedGivesExactStudioRangeValues) {
    PictureConverter converter;
    // Shrinking 640 x 480 RGB32 to 320 x 240 turns the output into YV12 of 115200 bytes; a solid
    // picture keeps the scaling from changing any value.
    ASSERT_EQ(converter.Init({{640, 480}, kRgb32, {320, 240}, {}, false}), kYv12);
    // Bytes are B, G, R, X, so this is pure red, which must give Y 81, U 90 and V 239 at every
    // position.
    const std::vector<uint8_t> red = SolidPacked(kRgb32, 640, 480, {0, 0, 255, 0});
    const uint8_t* out = nullptr;
    ASSERT_EQ(converter.Convert(red.data(), 640 * 4, &out), 115200);
    const Yv12View view{out, 320, 240};
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(view.Y(x, y), 81) << x << "," << y;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            ASSERT_EQ(view.U(x, y), 90) << x << "," << y;
            ASSERT_EQ(view.V(x, y), 239) << x << "," << y;
        }
}

// A 2 x 2 source block converted with a 1:1 scale (the inner rectangle has
// the source's size, bands of 2 above and below), so that the colour
// formulas alone decide the output.
struct BlockCase {
    const char* name;
    PictureLayout format;
    std::vector<uint8_t> upper;  // the two pixels of the upper row, as stored
    std::vector<uint8_t> lower;
    uint8_t y[4];                // upper left, upper right, lower left, lower right
    uint8_t u, v;
};

class ColourFormula : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ColourFormula, GivesTheExactValues) {
    const BlockCase& c = GetParam();
    constexpr int32_t w = 64, h = 48;
    const int32_t rowBytes = w * media::PixelBytes(c.format);
    // Even rows repeat the upper pattern and odd rows the lower, so every aligned 2 x 2 block is
    // the same block. The X byte differs between the white (9) and black (200) cases, and the
    // expected values are the same either way.
    std::vector<uint8_t> source(static_cast<size_t>(rowBytes) * h);
    for (int32_t row = 0; row < h; ++row)
        for (int32_t i = 0; i < rowBytes; ++i) {
            const std::vector<uint8_t>& pair = row % 2 == 0 ? c.upper : c.lower;
            source[row * rowBytes + i] = pair[static_cast<size_t>(i) % pair.size()];
        }
    PictureConverter converter;
    // Rows are taken top-down as stored (flip 1 for RGB).
    const int32_t flip = c.format == kYuy2 ? 0 : 1;
    // A 64 x 52 target with 2-row bands above and below leaves an inner 64 x 48, which is the
    // source size, so scaling mixes no neighbouring blocks.
    ASSERT_EQ(converter.Init({{w, h}, c.format, {w, h + 4}, {2, 2, 0, 0}, flip != 0}), kYv12);
    const uint8_t* out = nullptr;
    // 64 * 52 * 3 / 2 = 4992 bytes.
    ASSERT_EQ(converter.Convert(source.data(), rowBytes, &out), w * (h + 4) * 3 / 2);
    const Yv12View view{out, w, h + 4};
    // Samples every seventh block row and every fifth block column; luma rows are offset by the
    // 2-row top band, and chroma rows by 1.
    for (int32_t by = 0; by < h / 2; by += 7)
        for (int32_t bx = 0; bx < w / 2; bx += 5) {
            EXPECT_EQ(view.Y(2 * bx, 2 + 2 * by), c.y[0]);
            EXPECT_EQ(view.Y(2 * bx + 1, 2 + 2 * by), c.y[1]);
            EXPECT_EQ(view.Y(2 * bx, 3 + 2 * by), c.y[2]);
            EXPECT_EQ(view.Y(2 * bx + 1, 3 + 2 * by), c.y[3]);
            // Expected chroma matches the mean of the block's own values. In the mixed block, red,
            // red, green and black give V (239+239+34+128)/4 = 160. The YUY2 case averages its two
            // rows: (200+101)/2 = 150.5 rounds up to 151, and (100+51)/2 = 75.5 rounds up to 76.
            EXPECT_EQ(view.U(bx, 1 + by), c.u);
            EXPECT_EQ(view.V(bx, 1 + by), c.v);
        }
}

// Pixels as stored: B, G, R (and X for 32-bit); Y0 U Y1 V for YUY2.
INSTANTIATE_TEST_SUITE_P(
    Converter, ColourFormula,
    ::testing::Values(
        BlockCase{"Rgb32White", kRgb32, {255, 255, 255, 9}, {255, 255, 255, 9},
                  {235, 235, 235, 235}, 128, 128},
        BlockCase{"Rgb32Black", kRgb32, {0, 0, 0, 200}, {0, 0, 0, 200}, {16, 16, 16, 16},
                  128, 128},
        BlockCase{"Rgb32Green", kRgb32, {0, 255, 0, 0}, {0, 255, 0, 0},
                  {144, 144, 144, 144}, 54, 34},
        BlockCase{"Rgb24Blue", kRgb24, {255, 0, 0}, {255, 0, 0}, {40, 40, 40, 40}, 239,
                  110},
        BlockCase{"Rgb24MixedBlock", kRgb24, {0, 0, 255, 0, 0, 255},
                  {0, 255, 0, 0, 0, 0}, {81, 81, 144, 16}, 90, 160},
        BlockCase{"Yuy2ChromaOfTwoRowsRoundedUp", kYuy2, {30, 100, 40, 200},
                  {50, 51, 60, 101}, {30, 40, 50, 60}, 76, 151}),
    codec_test::CaseName());

// ---- Bands --------------------------------------------------------------

struct BandCase {
    const char* name;
    int32_t srcWidth, srcHeight;
    PictureLayout format;
    int32_t dstWidth, dstHeight;
    int32_t top, bottom, left, right;
};

class Bands : public ::testing::TestWithParam<BandCase> {};

TEST_P(Bands, StayBlackAroundEveryPicture) {
    const BandCase& c = GetParam();
    PictureConverter converter;
    ASSERT_EQ(converter.Init({{c.srcWidth, c.srcHeight}, c.format, {c.dstWidth, c.dstHeight}, {c.top, c.bottom, c.left, c.right}, false}),
              kYv12);
    const int32_t rowBytes = c.srcWidth * media::PixelBytes(c.format);
    // White, then red: the second picture must not leave anything of the
    // first in the bands, and neither may reach into them.
    std::vector<std::vector<uint8_t>> pictures;
    if (c.format == kYv12) {
        // YV12 sources get luma 235 and then 81, with chroma left at 200 both times; packed
        // sources are white and then red.
        for (int luma : {235, 81}) {
            std::vector<uint8_t> p(static_cast<size_t>(c.srcWidth) * c.srcHeight * 3 / 2, 200);
            std::memset(p.data(), luma, static_cast<size_t>(c.srcWidth) * c.srcHeight);
            pictures.push_back(p);
        }
    } else {
        // SolidPacked drops the fourth byte for RGB24.
        pictures.push_back(SolidPacked(c.format, c.srcWidth, c.srcHeight, {255, 255, 255, 0}));
        pictures.push_back(SolidPacked(c.format, c.srcWidth, c.srcHeight, {0, 0, 255, 0}));
    }
    for (size_t index = 0; index < pictures.size(); ++index) {
        const std::vector<uint8_t>& picture = pictures[index];
        const uint8_t* out = nullptr;
        ASSERT_EQ(converter.Convert(picture.data(), rowBytes, &out),
                  c.dstWidth * c.dstHeight * 3 / 2);
        const Yv12View view{out, c.dstWidth, c.dstHeight};
        for (int32_t y = 0; y < c.dstHeight; ++y)
            for (int32_t x = 0; x < c.dstWidth; ++x) {
                // A pixel belongs to a band if it lies within the top or bottom rows or the left
                // or right columns. With even band widths, each chroma sample read at x/2, y/2
                // lies wholly inside or wholly outside a band.
                const bool band = y < c.top || y >= c.dstHeight - c.bottom || x < c.left ||
                                  x >= c.dstWidth - c.right;
                if (band) {
                    ASSERT_EQ(view.Y(x, y), 16) << x << "," << y;
                    ASSERT_EQ(view.U(x / 2, y / 2), 128) << x << "," << y;
                    ASSERT_EQ(view.V(x / 2, y / 2), 128) << x << "," << y;
                } else {
                    // The picture fills the inner rectangle up to its edges.
                    ASSERT_NEAR(view.Y(x, y), index == 0 ? 235 : 81, 3)
                        << x << "," << y;
                }
            }
    }
}

// Letterbox puts 720 x 480 into 320 x 200 inside 320 x 240. Pillarbox puts 480 x 360 into 276 x
// 208 between 46-column bands. The YV12 case keeps the outer size but squeezes the picture into
// 320 x 180.
INSTANTIATE_TEST_SUITE_P(
    Converter, Bands,
    ::testing::Values(BandCase{"Letterbox", 720, 480, kRgb32, 320, 240, 20, 20, 0, 0},
                      BandCase{"Pillarbox", 480, 360, kRgb24, 368, 208, 0, 0, 46, 46},
                      BandCase{"SameSizeWithBands", 320, 240, kYv12, 320, 240, 30, 30, 0,
                               0}),
    codec_test::CaseName());

// ---- Odd sizes ----------------------------------------------------------

// A 321 x 241 source is scaled from its own size: nothing of the extension
// to whole 2 x 2 blocks reaches the picture, so its right and bottom edges
// keep the source's colours instead of turning dark. The target's inner
// rectangle of 324 x 244 keeps the scale near 1:1.
TEST(Converter, OddRgbSourceIsScaledFromItsOwnSizeAfterReordering) {
    constexpr int32_t w = 321, h = 241;
    // Bottom-up rows: the last stored row is the picture's top row.
    std::vector<uint8_t> source = SolidPacked(kRgb32, w, h, {255, 255, 255, 0});
    // The last stored row is made red. Read bottom-up, it is the top row, so it must show at
    // output row 2, the first row below the top band.
    for (int32_t x = 0; x < w; ++x) {
        uint8_t* pixel = &source[((h - 1) * w + x) * 4];
        pixel[0] = 0, pixel[1] = 0, pixel[2] = 255;
    }
    PictureConverter converter;
    // Inner rectangle 324 x 244 between 2-row bands; Init accepts the odd source size.
    ASSERT_EQ(converter.Init({{w, h}, kRgb32, {324, 248}, {2, 2, 0, 0}, false}), kYv12);
    const uint8_t* out = nullptr;
    ASSERT_EQ(converter.Convert(source.data(), w * 4, &out), 324 * 248 * 3 / 2);
    const Yv12View view{out, 324, 248};
    for (int32_t x = 0; x < 324; ++x) {
        ASSERT_EQ(view.Y(x, 0), 16) << x;
        ASSERT_EQ(view.Y(x, 247), 16) << x;
        // The tolerance of 8 allows the scaler to blend the red row with the white below it.
        ASSERT_NEAR(view.Y(x, 2), 81, 8) << "the red top row, column " << x;
    }
    // Luma rows 6 to 245 cover the inner area from below the red rows to the bottom band, every
    // column included, and all must stay white.
    for (int32_t y = 4; y < 244; ++y)
        for (int32_t x = 0; x < 324; ++x) ASSERT_NEAR(view.Y(x, y + 2), 235, 2) << x << "," << y;
    // Chroma rows 3 to 122 across all 162 columns stay neutral, since both white and the blend are
    // checked away from the red row.
    for (int32_t y = 2; y < 122; ++y)
        for (int32_t x = 0; x < 162; ++x) {
            ASSERT_NEAR(view.U(x, y + 1), 128, 2) << x << "," << y;
            ASSERT_NEAR(view.V(x, y + 1), 128, 2) << x << "," << y;
        }
}

TEST(Converter, OddYv12SourceIsScaledFromItsOwnSize) {
    constexpr int32_t w = 321, h = 241;
    // Chroma planes of 160 x 120 follow the luma plane.
    std::vector<uint8_t> source(w * h + 2 * 160 * 120);
    // Luma is one flat value so that any sampling outside the picture would show at once.
    std::memset(source.data(), 100, w * h);
    std::memset(source.data() + w * h, 200, 160 * 120);       // V
    std::memset(source.data() + w * h + 160 * 120, 50, 160 * 120);  // U
    PictureConverter converter;
    ASSERT_EQ(converter.Init({{w, h}, kYv12, {324, 248}, {2, 2, 0, 0}, false}), kYv12);
    const uint8_t* out = nullptr;
    // The stride passed is the luma width, 321.
    ASSERT_EQ(converter.Convert(source.data(), w, &out), 324 * 248 * 3 / 2);
    const Yv12View view{out, 324, 248};
    // Luma must be exact: 100 in rows 2 to 245 and black 16 in the bands, with no blending at any
    // edge.
    for (int32_t y = 0; y < 248; ++y)
        for (int32_t x = 0; x < 324; ++x)
            ASSERT_EQ(view.Y(x, y), y < 2 || y >= 246 ? 16 : 100) << x << "," << y;
    for (int32_t y = 0; y < 124; ++y)
        for (int32_t x = 0; x < 162; ++x) {
            // Each 2-row luma band is one chroma row, so chroma rows 1 to 122 hold the picture.
            const bool picture = y >= 1 && y < 123;
            ASSERT_EQ(view.V(x, y), picture ? 200 : 128) << x << "," << y;
            ASSERT_EQ(view.U(x, y), picture ? 50 : 128) << x << "," << y;
        }
}

// Every layout of an odd-sized source of one colour, shrunk as the worker
// does: the edges of the output keep the colour of its middle, in luma and
// chroma.
TEST(Converter, OddSourcesOfEveryLayoutKeepTheirEdges) {
    constexpr int32_t w = 321, h = 241;
    // The YUV sources use luma 98, V 99 and U 179; the RGB sources use B 200, G 100 and R 50.
    std::vector<uint8_t> yv12(w * h + 2 * 160 * 120, 98);
    std::memset(yv12.data() + w * h, 99, 160 * 120);              // V
    std::memset(yv12.data() + w * h + 160 * 120, 179, 160 * 120);  // U
    struct Case { PictureLayout format; std::vector<uint8_t> source; } cases[] = {
        {kRgb32, SolidPacked(kRgb32, w, h, {200, 100, 50, 0})},
        {kRgb24, SolidPacked(kRgb24, w, h, {200, 100, 50})},
        {kYuy2, {}},
        {kYv12, yv12},
    };
    // Packed 4:2:2 rows of an odd width: Y0 U Y1 V pairs and a last Y U.
    cases[2].source.resize(size_t{w} * h * 2);
    // Byte x of each 642-byte row is Y when x is even, U when x % 4 is 1 and V when x % 4 is 3, so
    // each row ends on the Y and U of pixel 321.
    for (size_t i = 0; i < cases[2].source.size(); ++i) {
        const size_t x = i % (w * 2);
        cases[2].source[i] = x % 2 == 0 ? 98 : x % 4 == 1 ? 179 : 99;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        PictureConverter converter;
        // 321 x 241 into 320 x 240 with no bands, a slight shrink.
        ASSERT_EQ(converter.Init({{w, h}, c.format, {320, 240}, {}, false}), kYv12);
        const uint8_t* out = nullptr;
        ASSERT_EQ(converter.Convert(c.source.data(), w * media::PixelBytes(c.format), &out), 320 * 240 * 3 / 2);
        const Yv12View view{out, 320, 240};
        // Reference values come from the middle. The last four luma columns and rows, and the last
        // chroma column and row, must stay within 2 of them.
        const int y = view.Y(160, 120), u = view.U(80, 60), v = view.V(80, 60);
        for (int32_t i = 0; i < 240; ++i) {
            for (int32_t edge : {316, 317, 318, 319}) ASSERT_NEAR(view.Y(edge, i), y, 2) << edge << "," << i;
            for (int32_t edge : {236, 237, 238, 239}) ASSERT_NEAR(view.Y(i, edge), y, 2) << i << "," << edge;
        }
        for (int32_t i = 0; i < 120; ++i) {
            ASSERT_NEAR(view.U(159, i), u, 2) << i;
            ASSERT_NEAR(view.V(159, i), v, 2) << i;
            ASSERT_NEAR(view.U(i, 119), u, 2) << i;
            ASSERT_NEAR(view.V(i, 119), v, 2) << i;
        }
    }
}

// ---- Refusals -----------------------------------------------------------

struct RefusalCase {
    const char* name;
    int32_t srcWidth, srcHeight;
    media::PictureLayout format;
    int32_t dstWidth, dstHeight, top, bottom, left, right;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, InitFailsAndConvertGivesNothing) {
    const RefusalCase& c = GetParam();
    PictureConverter converter;
    EXPECT_EQ(converter.Init({{c.srcWidth, c.srcHeight}, c.format, {c.dstWidth, c.dstHeight}, {c.top, c.bottom, c.left, c.right}, false}),
              std::nullopt);
    std::vector<uint8_t> picture(64 * 64 * 4);
    const uint8_t* out = nullptr;
    // After a refused Init, Convert must return 0 and leave out null, even given a buffer big
    // enough for every case.
    EXPECT_EQ(converter.Convert(picture.data(), 64 * 4, &out), 0);
    EXPECT_EQ(out, nullptr);
}

// Each case breaks one rule: zero source width, zero target, a layout value Init does not accept,
// a band of odd width, bands summing to the target width (32 + 32 = 64), a negative band, or an
// odd target width when the sizes differ.
INSTANTIATE_TEST_SUITE_P(
    Converter, Refusal,
    ::testing::Values(RefusalCase{"ZeroSourceWidth", 0, 48, kRgb32, 32, 32, 0, 0, 0, 0},
                      RefusalCase{"ZeroTarget", 64, 48, kRgb32, 0, 0, 0, 0, 0, 0},
                      RefusalCase{"UnknownFormat", 64, 48, static_cast<media::PictureLayout>(4), 32, 32, 0, 0, 0, 0},
                      RefusalCase{"OddBand", 64, 48, kRgb32, 64, 48, 3, 3, 0, 0},
                      RefusalCase{"BandsAsWideAsTarget", 64, 48, kRgb32, 64, 48, 0, 0, 32,
                                  32},
                      RefusalCase{"NegativeBand", 64, 48, kRgb32, 64, 48, -2, 2, 0, 0},
                      RefusalCase{"OddTargetWhenScaling", 64, 48, kRgb32, 33, 24, 0, 0, 0,
                                  0}),
    codec_test::CaseName());

// ---- Separate planes ----------------------------------------------------

// A decoder's picture: planes apart, rows wider than the picture.
struct PlanarCase {
    const char* name;
    int32_t srcWidth, srcHeight, flip;
    int32_t dstWidth, dstHeight;
    int32_t top, bottom, left, right;
};

class SeparatePlanes : public ::testing::TestWithParam<PlanarCase> {};

TEST_P(SeparatePlanes, GiveExactlyWhatThePackedPictureGives) {
    const PlanarCase& c = GetParam();
    const int32_t cw = c.srcWidth / 2, ch = c.srcHeight / 2;
    // The pitches are wider than the rows, with different slack for luma and chroma, so reading by
    // width instead of pitch would pull in 0xEE bytes.
    const int32_t lumaPitch = c.srcWidth + 24, chromaPitch = cw + 40;
    // A picture with detail in every plane, and junk in the row slack.
    std::vector<uint8_t> y(static_cast<size_t>(lumaPitch) * c.srcHeight, 0xEE);
    std::vector<uint8_t> v(static_cast<size_t>(chromaPitch) * ch, 0xEE), u = v;
    std::vector<uint8_t> packed;
    // Each value goes both into its plane and into packed, which becomes the same picture laid out
    // contiguously: luma, then V, then U.
    for (int32_t row = 0; row < c.srcHeight; ++row)
        for (int32_t x = 0; x < c.srcWidth; ++x)
            packed.push_back(y[static_cast<size_t>(row * lumaPitch + x)] =
                                 static_cast<uint8_t>(16 + (x * 7 + row * 13) % 220));
    for (auto* plane : {&v, &u})
        for (int32_t row = 0; row < ch; ++row)
            for (int32_t x = 0; x < cw; ++x)
                packed.push_back((*plane)[static_cast<size_t>(row * chromaPitch + x)] =
                                     static_cast<uint8_t>(plane == &v ? 60 + (x * 3 + row) % 130
                                                                      : 200 - (x + row * 5) % 150));

    PictureConverter fromPlanes, fromBlock;
    for (PictureConverter* converter : {&fromPlanes, &fromBlock})
        ASSERT_EQ(converter->Init({{c.srcWidth, c.srcHeight}, kYv12, {c.dstWidth, c.dstHeight}, {c.top, c.bottom, c.left, c.right}, c.flip != 0}),
                  kYv12);
    const uint8_t* expected = nullptr;
    // The packed picture's stride is the source width, and its result is the reference that the
    // planar path must match byte for byte.
    const int32_t bytes = fromBlock.Convert(packed.data(), c.srcWidth, &expected);
    ASSERT_EQ(bytes, c.dstWidth * c.dstHeight * 3 / 2);
    // The planes are given in Y, V, U order, matching the order used to build packed.
    const media::Yv12PlaneView planes{y.data(), v.data(), u.data(), lumaPitch, chromaPitch};
    for (int round = 0; round < 2; ++round) {  // the second picture reuses the buffers
        const uint8_t* out = nullptr;
        ASSERT_EQ(fromPlanes.ConvertPlanes(planes, &out), bytes);
        EXPECT_NE(out, y.data());  // always the converter's own picture
        EXPECT_EQ(std::memcmp(out, expected, static_cast<size_t>(bytes)), 0) << "round " << round;
    }
}

// The cases cover shrinking with bands, enlarging with side bands, the same size with no bands,
// and a flipped half-size output. In the same-size case the planar path must still produce its own
// copy.
INSTANTIATE_TEST_SUITE_P(
    Converter, SeparatePlanes,
    ::testing::Values(PlanarCase{"ScaledWithBands", 64, 36, 0, 32, 24, 2, 4, 0, 0},
                      PlanarCase{"ScaledUp", 32, 18, 0, 48, 28, 0, 0, 2, 2},
                      PlanarCase{"SameSizePassThrough", 40, 20, 0, 40, 20, 0, 0, 0, 0},
                      PlanarCase{"TurnedOver", 40, 20, 1, 20, 10, 0, 0, 0, 0}),
    codec_test::CaseName());

TEST(Converter, SeparatePlanesBeforeInitOrOfAnotherLayoutGiveNothing) {
    std::vector<uint8_t> plane(64 * 64, 100);
    const media::Yv12PlaneView planes{plane.data(), plane.data(), plane.data(), 64, 32};
    const uint8_t* out = nullptr;
    PictureConverter converter;
    // Before Init there is nothing to convert with, so 0 is returned.
    EXPECT_EQ(converter.ConvertPlanes(planes, &out), 0);
    // An RGB32 source lets Init succeed, but ConvertPlanes must still give 0 for a converter set
    // up for a layout other than YV12.
    ASSERT_EQ(converter.Init({{32, 32}, kRgb32, {16, 16}, {}, false}), kYv12);
    EXPECT_EQ(converter.ConvertPlanes(planes, &out), 0);
}

}  // namespace
}  // namespace codec
