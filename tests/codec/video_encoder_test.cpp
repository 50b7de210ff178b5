// What both video encoders promise alike, run over each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>

#include "codec/h264_video_encoder.h"
#include "codec/mpeg4_video_encoder.h"
#include "tests/codec/picture_test_support.h"
#include "tests/codec/video_test_support.h"
#include "tests/support/test_support.h"

namespace codec {
namespace {

using codec_test::Bytes;
using codec_test::DecodedStream;
using codec_test::EncodedStream;
using codec_test::kYv12;

// Per-codec traits that the typed tests read: the encoder class, how far a decoded colour may
// stray, the job settings and the matching decoder.
struct H264 {
    using Encoder = H264VideoEncoder;
    // This is the largest allowed difference, in 8-bit sample steps, between a decoded sample and
    // the exact red or blue value; MPEG-4 is allowed one step more.
    static constexpr int kColourTolerance = 3;
    static settings::VideoJobParams Params(int32_t kbps, int32_t threads = 0) {
        settings::VideoJobParams p = codec_test::Job320x240(kbps, threads);
        p.h264Profile = 2;  // the 640 x 480 preset: the most demanding
        return p;
    }
    static DecodedStream Decode(const EncodedStream& s, bool keepPictures = false) {
        return codec_test::DecodeH264(s.config, s.samples, keepPictures);
    }
};

struct Mpeg4 {
    using Encoder = Mpeg4VideoEncoder;
    static constexpr int kColourTolerance = 4;
    static settings::VideoJobParams Params(int32_t kbps, int32_t threads = 0) {
        settings::VideoJobParams p = codec_test::Job320x240(kbps, threads);
        p.quality = 5;
        return p;
    }
    static DecodedStream Decode(const EncodedStream& s, bool keepPictures = false) {
        return codec_test::DecodeMpeg4(s.config, s.samples, keepPictures);
    }
};

template <typename Codec>
class VideoEncoderTest : public ::testing::Test {
protected:
    testing_support::TempDir dir_;
};

using Codecs = ::testing::Types<H264, Mpeg4>;
struct CodecName {
    template <typename T>
    static std::string GetName(int) {
        // The type index is ignored, so the typed tests are named H264 and Mpeg4 rather than 0 and
        // 1.
        return std::is_same_v<T, H264> ? "H264" : "Mpeg4";
    }
};
TYPED_TEST_SUITE(VideoEncoderTest, Codecs, CodecName);

// Every input layout reaches the library with the right colours and rows
// (packed layouts through the converter's colour formulas).
TYPED_TEST(VideoEncoderTest, KeepsColoursAndOrientationOfEveryInputLayout) {
    for (const media::PictureLayout layout :
         {kYv12, codec_test::kYuy2, codec_test::kRgb32, codec_test::kRgb24}) {
        // The layout's number labels any failure inside this loop iteration.
        SCOPED_TRACE(static_cast<int>(layout));
        settings::VideoJobParams params = TypeParam::Params(768);
        params.inputFormat = layout;
        // Five identical pictures go in; the decoded count must match, so none may be dropped or
        // held back, and only the last picture is checked.
        const std::vector<Bytes> pictures(5, codec_test::RedOverBlue(layout, 320, 240));
        typename TypeParam::Encoder encoder;
        const EncodedStream stream = codec_test::EncodeAll(encoder, params, pictures);
        ASSERT_EQ(stream.failures, 0);
        const DecodedStream decoded = TypeParam::Decode(stream, true);
        ASSERT_EQ(decoded.error, "");
        ASSERT_EQ(decoded.pictures.size(), pictures.size());
        codec_test::ExpectRedOverBlue(decoded.pictures.back(), TypeParam::kColourTolerance);
    }
}

// Bit rate over a 10-second natural clip, one pass and two passes.
TYPED_TEST(VideoEncoderTest, LandsWithinTenPercentOfTheBitRateInOneAndTwoPasses) {
    const std::vector<Bytes> clip = codec_test::MakeClip(this->dir_.path(), 10);
    ASSERT_EQ(clip.size(), 250u);
    constexpr int32_t kKbps = 400;
    // Converts bytes to kbit/s for the 10-second clip: 500000 bytes give 500000 * 8 / 10 / 1000 =
    // 400, the target, and the tolerance is 40 either way.
    const auto kbpsOf = [&](const EncodedStream& s) { return double(s.TotalBytes()) * 8 / 10.0 / 1000.0; };

    typename TypeParam::Encoder single;
    const EncodedStream onePass = codec_test::EncodeAll(single, TypeParam::Params(kKbps), clip);
    ASSERT_EQ(onePass.failures, 0);
    EXPECT_NEAR(kbpsOf(onePass), kKbps, kKbps * 0.1);

    settings::VideoJobParams first = TypeParam::Params(kKbps);
    first.passMode = 1;
    // The first pass writes its statistics here, and the second pass, a copy of these params,
    // reads the same file.
    first.statsFile = (this->dir_ / "mp4stats").string();
    typename TypeParam::Encoder firstEncoder;
    const EncodedStream firstPass = codec_test::EncodeAll(firstEncoder, first, clip);
    ASSERT_EQ(firstPass.failures, 0);
    // A first pass that wrote nothing would leave the second pass nothing to read.
    ASSERT_GT(std::filesystem::file_size(first.statsFile), 0u);

    settings::VideoJobParams second = first;
    second.passMode = 2;
    typename TypeParam::Encoder secondEncoder;
    const EncodedStream secondPass = codec_test::EncodeAll(secondEncoder, second, clip);
    ASSERT_EQ(secondPass.failures, 0);
    EXPECT_NEAR(kbpsOf(secondPass), kKbps, kKbps * 0.1);
    const DecodedStream decoded = TypeParam::Decode(secondPass);
    EXPECT_EQ(decoded.error, "");
    // The key frame flags the encoder reported must match, picture for picture, the ones the
    // decoder saw.
    EXPECT_EQ(decoded.keyFrames, secondPass.keyFrames);
}

TYPED_TEST(VideoEncoderTest, RefusesWhatItCannotEncode) {
    typename TypeParam::Encoder encoder;
    struct Refused {
        const char* why;
        void (*change)(settings::VideoJobParams&, const std::filesystem::path& dir);
    };
    // Each entry breaks one setting of an otherwise valid job, and Open must fail for every one of
    // them.
    const Refused refused[] = {
        {"no frame rate", [](auto& p, const auto&) { p.frameRateNum = 0; }},
        {"no frame duration", [](auto& p, const auto&) { p.frameRateDen = 0; }},
        {"second pass without statistics",
         [](auto& p, const auto& dir) {
             p.passMode = 2;
             p.statsFile = (dir / "missing").string();
         }},
        {"first pass that cannot write its statistics",
         [](auto& p, const auto& dir) {
             p.passMode = 1;
             // The folder does not exist, so the statistics file cannot be created.
             p.statsFile = (dir / "no-such-folder" / "stats").string();
         }},
    };
    for (const Refused& r : refused) {
        settings::VideoJobParams params = TypeParam::Params(512);
        r.change(params, this->dir_.path());
        // The same encoder object is used each time, so a failed Open must leave it able to open
        // successfully below.
        EXPECT_FALSE(encoder.Open(params).ok()) << r.why;
    }

    // One thread: each frame comes out with its own picture.
    ASSERT_TRUE(encoder.Open(TypeParam::Params(512, 1)).ok());
    const Bytes picture = codec_test::RedOverBlue(kYv12, 320, 240);
    Bytes out(16, 0xAA);
    bool key = true;
    // A picture one byte short of a full YV12 frame must be refused, even with an output buffer
    // large enough.
    EXPECT_EQ(encoder.Encode(picture.data(), picture.size() - 1, out.data(), 320 * 240 * 4, &key), -1)
        << "short picture";
    // A 16-byte output cannot hold an encoded frame, so the call must return -1.
    EXPECT_EQ(encoder.Encode(picture.data(), picture.size(), out.data(), out.size(), &key), -1)
        << "frame larger than the output";
    // The key flag was set true before these calls, and the failed calls must clear it.
    EXPECT_FALSE(key);
    // The failed calls must leave the output buffer's 0xAA fill untouched.
    EXPECT_EQ(out, Bytes(16, 0xAA));
    encoder.Close();
    // A second Close in a row must be harmless.
    encoder.Close();
    const uint8_t* config = nullptr;
    // After Close, no decoder configuration is handed out: the length is 0 and the pointer stays
    // null.
    EXPECT_EQ(encoder.GetDecoderConfig(&config), 0);
    EXPECT_EQ(config, nullptr);
}

}  // namespace
}  // namespace codec
