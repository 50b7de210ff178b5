/*
 * Tests Mpeg4VideoEncoder end to end. Each test encodes pictures through codec_test::EncodeAll,
 * then decodes the samples and the decoder configuration with codec_test::DecodeMpeg4. It compares
 * size, profile, level, key-frame flags and picture content with what went in. A parameterised
 * suite calls FindMpeg4DecoderConfig directly on hand-built byte strings to fix which span of a
 * frame counts as the configuration. A new encoder is made for every encode, and the fixture's
 * TempDir gives each test its own directory for the generated clip.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "codec/mpeg4_video_encoder.h"
#include "tests/codec/picture_test_support.h"
#include "tests/codec/video_test_support.h"
#include "tests/support/test_support.h"

namespace codec {
namespace {

using codec_test::Bytes;
using codec_test::DecodedStream;
using codec_test::EncodedStream;

// Starts from the shared 320 x 240 job at the given rate and sets only the quality preset; every
// test keeps the default of 5 except the preset sweep.
settings::VideoJobParams Params(int32_t kbps, int32_t quality = 5) {
    settings::VideoJobParams p = codec_test::Job320x240(kbps);
    p.quality = quality;
    return p;
}

// Start codes searched for in the configuration and the samples; the configuration must begin with
// the first and hold none of the second.
const Bytes kLayerStart = {0x00, 0x00, 0x01, 0x20};
const Bytes kPictureStart = {0x00, 0x00, 0x01, 0xB6};

bool Contains(const Bytes& bytes, const Bytes& code) {
    return std::search(bytes.begin(), bytes.end(), code.begin(), code.end()) != bytes.end();
}

class Mpeg4Encoder : public ::testing::Test {
protected:
    testing_support::TempDir dir_;
};

TEST_F(Mpeg4Encoder, WritesSimpleProfileLevel3WithMatchingKeyFlags) {
    const std::vector<Bytes> clip = codec_test::MakeClip(dir_.path(), 2);
    // MakeClip with 2 must give 50 pictures; later checks compare picture 25 of the decoded stream
    // with picture 25 of the clip.
    ASSERT_EQ(clip.size(), 50u);
    Mpeg4VideoEncoder encoder;
    const EncodedStream stream = codec_test::EncodeAll(encoder, Params(512), clip);
    ASSERT_EQ(stream.failures, 0);
    ASSERT_EQ(stream.samples.size(), clip.size());
    ASSERT_TRUE(stream.keyFrames.front());

    // Only this call passes true, and only this test reads decoded.pictures.
    const DecodedStream decoded = codec_test::DecodeMpeg4(stream.config, stream.samples, true);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.profile, 0) << "Simple profile";
    EXPECT_EQ(decoded.level, 3);
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
    // The decoder's key-frame flags must agree, sample for sample, with the flags the encoder
    // reported.
    EXPECT_EQ(decoded.keyFrames, stream.keyFrames);
    ASSERT_EQ(decoded.pictures.size(), clip.size());
    // The pictures are the clip's, planes in their places.
    EXPECT_GT(codec_test::Psnr(decoded.pictures[25].data(), clip[25].data(), clip[25].size()), 28.0);
}

TEST_F(Mpeg4Encoder, DecoderConfigIsTheLayerHeaderAndEnoughToDecode) {
    const std::vector<Bytes> clip = codec_test::MakeClip(dir_.path(), 1);
    Mpeg4VideoEncoder encoder;
    EncodedStream stream = codec_test::EncodeAll(encoder, Params(512), clip);
    ASSERT_EQ(stream.failures, 0);
    ASSERT_GE(stream.config.size(), 4u);
    EXPECT_TRUE(std::equal(kLayerStart.begin(), kLayerStart.end(), stream.config.begin()));
    EXPECT_FALSE(Contains(stream.config, kPictureStart));

    // Without the headers of the first frame, the configuration alone must
    // let a decoder start.
    Bytes& first = stream.samples.front();
    ASSERT_TRUE(Contains(first, kLayerStart));
    // Erases everything before the first picture start code, so the first sample no longer carries
    // the layer header and the decoder can learn the size only from stream.config.
    first.erase(first.begin(),
                std::search(first.begin(), first.end(), kPictureStart.begin(), kPictureStart.end()));
    ASSERT_FALSE(Contains(first, kLayerStart));
    const DecodedStream decoded = codec_test::DecodeMpeg4(stream.config, stream.samples);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.keyFrames.size(), clip.size());
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
}

struct HeaderCase {
    const char* name;
    Bytes frame;
    Bytes config;
};

class Mpeg4Header : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Mpeg4Header, IsTakenFromTheLayerStartToThePictureStart) {
    const HeaderCase& c = GetParam();
    // The expected configuration runs from the layer start code up to, but not including, the
    // picture start code; every other arrangement below must give an empty result.
    EXPECT_EQ(FindMpeg4DecoderConfig(c.frame.data(), c.frame.size()), c.config);
}

// The first case drops the bytes before the layer start code but keeps the start code inside the
// span, giving 11 bytes. PictureBeforeLayerOnly shows that the picture start must come after the
// layer start. CodeCutAtTheEnd shows that a final 0, 0, 1 with no code byte after it does not
// count as a picture start.
INSTANTIATE_TEST_SUITE_P(
    Mpeg4Encoder, Mpeg4Header,
    ::testing::Values(
        HeaderCase{"WithSequenceHeaderAndUserData",
                   {0, 0, 1, 0xB0, 3, 0, 0, 1, 0x20, 7, 8, 0, 0, 1, 0xB2, 'X', 0, 0, 1, 0xB6, 9},
                   {0, 0, 1, 0x20, 7, 8, 0, 0, 1, 0xB2, 'X'}},
        HeaderCase{"LayerWithoutPicture", {0, 0, 1, 0x20, 7, 8, 0, 0, 1}, {}},
        HeaderCase{"PictureWithoutLayer", {0, 0, 1, 0xB6, 9, 9}, {}},
        HeaderCase{"PictureBeforeLayerOnly", {0, 0, 1, 0xB6, 9, 0, 0, 1, 0x20, 7}, {}},
        HeaderCase{"CodeCutAtTheEnd", {0, 0, 1, 0x20, 7, 0, 0, 1}, {}}),
    codec_test::CaseName());

TEST_F(Mpeg4Encoder, EveryQualityPresetMakesADecodableStream) {
    std::vector<Bytes> clip = codec_test::MakeClip(dir_.path(), 1);
    // Ten pictures are enough to show that each preset decodes, and they keep the seven encodes
    // short.
    clip.resize(10);
    // Presets 0 through 6 each get their own encoder, so nothing from one preset carries into the
    // next.
    for (int32_t quality = 0; quality <= 6; ++quality) {
        Mpeg4VideoEncoder encoder;
        const EncodedStream stream = codec_test::EncodeAll(encoder, Params(512, quality), clip);
        ASSERT_EQ(stream.failures, 0) << quality;
        const DecodedStream decoded = codec_test::DecodeMpeg4(stream.config, stream.samples);
        EXPECT_EQ(decoded.error, "") << quality;
        EXPECT_EQ(decoded.keyFrames.size(), clip.size()) << quality;
    }
}

// 25000/1000 pictures per second: a key frame at least every 250 pictures
// (10 seconds), and none in between for a still picture.
TEST_F(Mpeg4Encoder, KeyFrameAtLeastEveryTenSeconds) {
    settings::VideoJobParams params = Params(128);
    params.width = 64;
    params.height = 48;
    params.frameRateNum = 25000;
    params.frameRateDen = 1000;
    // 260 identical pictures, ten past index 250, so the forced key frame there is observed; with
    // no motion, nothing else should cause one.
    const std::vector<Bytes> pictures(260, codec_test::RedOverBlue(codec_test::kYv12, 64, 48));
    Mpeg4VideoEncoder encoder;
    const EncodedStream stream = codec_test::EncodeAll(encoder, params, pictures);
    ASSERT_EQ(stream.failures, 0);
    ASSERT_EQ(stream.keyFrames.size(), pictures.size());
    std::vector<size_t> keys;
    for (size_t i = 0; i < stream.keyFrames.size(); ++i)
        if (stream.keyFrames[i]) keys.push_back(i);
    EXPECT_EQ(keys, (std::vector<size_t>{0, 250}));
    const DecodedStream decoded = codec_test::DecodeMpeg4(stream.config, stream.samples);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.keyFrames, stream.keyFrames);
}

}  // namespace
}  // namespace codec
