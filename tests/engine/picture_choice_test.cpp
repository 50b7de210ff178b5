/*
 * Drives DecidePictures, which takes the deinterlace and crop settings and an optional look at the
 * source pictures (field counts, frame rate, borders, stream field order). From these it chooses a
 * field treatment, a field parity, crop bands and an output rate, plus the words shown to the user
 * and a failure text. It also checks CropRefusal, which rejects explicit crops that are negative
 * or leave no picture. CroppedShape gives the stated display shape of what a crop keeps, and
 * ComputeBars uses that shape for its bars.
 */
#include <gtest/gtest.h>

#include "convert/picture_choice.h"
#include "convert/worker_steps.h"

using namespace engine;
using settings::CropMode;
using settings::DeinterlaceMode;
using source::FieldParity;
using source::FieldTreatment;

namespace {

// The findings describe a 720x480 picture, the same size passed to DecidePictures below, so
// borders found on it are usable unless a case changes the size.
source::PictureFindings Found(source::FieldCounts fields, int32_t rateNum, int32_t rateDen,
                              media::Bands borders = {}) {
    source::PictureFindings f;
    f.size = {720, 480};
    f.rateNum = rateNum;
    f.rateDen = rateDen;
    f.fields = fields;
    f.borders = borders;
    return f;
}

}  // namespace

TEST(PictureChoice, FromTheSettingsAndTheFindings) {
    const source::FieldCounts progressive{80, 0, 0, 0, 0, 0, 70, 10, 0, 0};
    const source::FieldCounts marked{80, 80, 0, 0, 70, 0, 0, 10, 0, 0};
    const source::FieldCounts unmarkedBottomFirst{80, 0, 0, 0, 0, 70, 0, 10, 0, 0};
    // At 30000/1001 these counts are expected to lead to field matching at 24000/1001, four fifths
    // of the input rate. The soft-telecine counts at 30/1 instead keep the fields and give 24/1.
    const source::FieldCounts telecined{80, 80, 0, 0, 40, 0, 30, 10, 16, 16};
    const source::FieldCounts softTelecined{80, 0, 0, 40, 0, 0, 70, 10, 0, 0};
    // The bands are given in the order they appear in the words, so 0,0,90,90 reads back as
    // "cropped 0:0:90:90".
    const media::Bands pillars{0, 0, 90, 90};
    struct Case {
        const char* what;
        DeinterlaceMode deinterlace;
        CropMode crop;
        std::optional<source::PictureFindings> found;
        source::PictureTreatment treatment;
        const char* words;
    } cases[] = {
        {"progressive, no borders", DeinterlaceMode::Auto, CropMode::Auto, Found(progressive, 25, 1), {}, ""},
        {"marked", DeinterlaceMode::Auto, CropMode::Auto, Found(marked, 25, 1),
         {FieldTreatment::DeinterlaceMarked, FieldParity::Auto, {}, 0, 0}, "deinterlaced"},
        {"unmarked, found interlaced", DeinterlaceMode::Auto, CropMode::Auto, Found(unmarkedBottomFirst, 25, 1),
         {FieldTreatment::DeinterlaceAll, FieldParity::BottomFirst, {}, 0, 0}, "deinterlaced"},
        {"telecined", DeinterlaceMode::Auto, CropMode::Auto, Found(telecined, 30000, 1001),
         {FieldTreatment::MatchFields, FieldParity::TopFirst, {}, 24000, 1001}, "telecine removed"},
        {"soft telecine: the film's rate", DeinterlaceMode::Auto, CropMode::Auto, Found(softTelecined, 30, 1),
         {FieldTreatment::Keep, FieldParity::Auto, {}, 24, 1}, "telecine removed"},
        {"on: every picture, the stream's field order", DeinterlaceMode::On, CropMode::Auto,
         [&] {
             // With deinterlacing forced on, the parity comes from the stream's own field order
             // rather than from the counts, and the borders found are still cropped.
             source::PictureFindings f = Found(telecined, 30000, 1001, pillars);
             f.streamOrder = FieldParity::BottomFirst;
             return f;
         }(),
         {FieldTreatment::DeinterlaceAll, FieldParity::BottomFirst, pillars, 0, 0},
         "deinterlaced, cropped 0:0:90:90"},
        {"on without a look", DeinterlaceMode::On, CropMode::Off, std::nullopt,
         {FieldTreatment::DeinterlaceAll, FieldParity::Auto, {}, 0, 0}, "deinterlaced"},
        {"off", DeinterlaceMode::Off, CropMode::Auto, Found(marked, 25, 1, pillars),
         {FieldTreatment::Keep, FieldParity::Auto, pillars, 0, 0}, "cropped 0:0:90:90"},
        {"crop off", DeinterlaceMode::Auto, CropMode::Off, Found(progressive, 25, 1, pillars), {}, ""},
        {"explicit crop", DeinterlaceMode::Off, CropMode::Explicit, std::nullopt,
         {FieldTreatment::Keep, FieldParity::Auto, {2, 4, 6, 8}, 0, 0}, "cropped 2:4:6:8"},
        {"borders found on pictures of another size", DeinterlaceMode::Auto, CropMode::Auto,
         [&] {
             // Borders found on 704-wide pictures do not fit the 720x480 picture being converted,
             // so no crop is expected.
             source::PictureFindings f = Found(progressive, 25, 1, pillars);
             f.size = {704, 480};
             return f;
         }(),
         {}, ""},
        {"the look saw no picture: said so, nothing done", DeinterlaceMode::Auto, CropMode::Auto,
         [&] {
             // Auto modes needed the look; with it unseen, no treatment is chosen and its reason
             // goes into the words.
             source::PictureFindings f = Found({}, 25, 1);
             f.unseen = "no keyframe was found";
             return f;
         }(),
         {}, "could not look at the pictures: no keyframe was found"},
        {"the look saw no picture, deinterlacing on", DeinterlaceMode::On, CropMode::Auto,
         [&] {
             source::PictureFindings f = Found({}, 25, 1);
             f.unseen = "its keyframes could not be decoded";
             return f;
         }(),
         {FieldTreatment::DeinterlaceAll, FieldParity::Auto, {}, 0, 0},
         "deinterlaced, could not look at the pictures: its keyframes could not be decoded"},
        {"nothing asked of the look", DeinterlaceMode::Off, CropMode::Off,
         [&] {
             // Both modes off means nothing depended on the look, so its failure is not mentioned.
             source::PictureFindings f = Found({}, 25, 1);
             f.unseen = "no keyframe was found";
             return f;
         }(),
         {}, ""},
    };
    for (const Case& c : cases) {
        settings::VideoJobParams v;
        v.deinterlace = c.deinterlace;
        v.crop = c.crop;
        // Every case gets these edges, but only the explicit-crop case is expected to use them.
        v.cropEdges = {2, 4, 6, 8};
        const PictureChoice choice = DecidePictures(v, {720, 480}, c.found);
        EXPECT_EQ(choice.treatment, c.treatment) << c.what;
        EXPECT_EQ(choice.words, c.words) << c.what;
        // None of these cases is a refusal, so the failure text stays empty throughout.
        EXPECT_EQ(choice.failure, "") << c.what;
    }
}

TEST(PictureChoice, AnExplicitCropMustLeaveAPicture) {
    settings::VideoJobParams v;
    v.crop = CropMode::Explicit;
    // 360 + 360 columns removes all 720 of the width, so the crop is refused as a failure of the
    // whole choice.
    v.cropEdges = {0, 0, 360, 360};
    EXPECT_EQ(DecidePictures(v, {720, 576}, std::nullopt).failure,
              "the crop 0:0:360:360 leaves nothing of the 720x576 picture");
    // 358 + 360 leaves 2 columns and is accepted. 288 + 288 removes all 576 rows and is refused; a
    // negative edge is refused as not a crop at all.
    EXPECT_EQ(CropRefusal({0, 0, 358, 360}, {720, 576}), std::nullopt);
    EXPECT_EQ(CropRefusal({288, 288, 0, 0}, {720, 576}),
              "the crop 288:288:0:0 leaves nothing of the 720x576 picture");
    EXPECT_EQ(CropRefusal({0, 0, -2, 0}, {720, 576}), "the crop 0:0:-2:0 is not a crop");
}

TEST(PictureChoice, TheStatedSourceShapeOfACroppedPicture) {
    struct Case {
        int32_t sourceAspect;
        media::PictureSize whole, kept;
        std::pair<uint32_t, uint32_t> shape;
    } cases[] = {
        {1, {720, 576}, {540, 576}, {4, 3}},    // 16:9 cut to its middle three quarters
        {0, {720, 576}, {720, 576}, {4, 3}},
        {0, {640, 480}, {640, 272}, {40, 17}},  // 4:3 letterboxed 2.35:1 (272 rows)
        {3, {720, 576}, {720, 288}, {47, 10}},  // 2.35:1 cut to half its height
        {2, {720, 576}, {360, 576}, {37, 40}},
    };
    // The shape is the stated aspect scaled by the kept share of the width over the kept share of
    // the height, reduced. For example 4:3 × (640/640) / (272/480) = 1920/816 = 40/17, and 2.35:1
    // × (720/720) / (288/576) = 47/10.
    for (const Case& c : cases)
        EXPECT_EQ(CroppedShape(c.sourceAspect, c.whole, c.kept), c.shape)
            << c.whole.width << "x" << c.whole.height << " -> " << c.kept.width << "x" << c.kept.height;
    // The bars then follow that shape: a 16:9 frame cut to 4:3 fills a 4:3
    // screen, where the whole frame would get bars of 30.
    EXPECT_EQ(ComputeBars(320, 240, 0, 1, CroppedShape(1, {720, 576}, {540, 576})), media::Bands{});
    EXPECT_EQ(ComputeBars(320, 240, 0, 1, std::nullopt), (media::Bands{30, 30, 0, 0}));
}
