#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "codec/h264_settings.h"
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

// `threads` 0: as many as the library finds right for this machine.
settings::VideoJobParams Params(int32_t preset, int32_t kbps, int32_t threads = 0) {
    settings::VideoJobParams p = codec_test::Job320x240(kbps, threads);
    p.h264Profile = preset;
    return p;
}

// entropy_coding_mode_flag of a picture parameter set whose two leading
// identifiers are 0 (one bit each).
bool PpsSaysCabac(const Bytes& config) {
    for (size_t i = 0; i + 5 < config.size(); ++i)
        if (config[i] == 0 && config[i + 1] == 0 && config[i + 2] == 0 && config[i + 3] == 1 &&
            (config[i + 4] & 0x1F) == 8)
            return (config[i + 5] & 0x20) != 0;
    ADD_FAILURE() << "no picture parameter set";
    return false;
}

class H264Encoder : public ::testing::Test {
protected:
    testing_support::TempDir dir_;
};

struct PresetCase {
    const char* name;
    int32_t preset;
    int profile;     // as libavcodec reports it
    int level;
    bool cabac;
    int keyInterval;  // longest run from one key frame to the next, at 25/s
};

class H264Preset : public H264Encoder, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(H264Preset, DecodesWithItsProfileLevelAndKeyFrames) {
    const PresetCase& c = GetParam();
    const std::vector<Bytes> clip = codec_test::MakeClip(dir_.path(), 2);
    ASSERT_EQ(clip.size(), 50u);
    H264VideoEncoder encoder;
    const EncodedStream stream = codec_test::EncodeAll(encoder, Params(c.preset, 512), clip);
    ASSERT_EQ(stream.failures, 0);
    ASSERT_EQ(stream.samples.size(), clip.size()) << "one sample per picture, no delay";
    EXPECT_EQ(codec_test::ByteStreamUnitTypes(stream.config), (std::vector<int>{7, 8}));
    EXPECT_EQ(PpsSaysCabac(stream.config), c.cabac);

    const DecodedStream decoded = codec_test::DecodeH264(stream.config, stream.samples, true);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.profile, c.profile);
    EXPECT_EQ(decoded.level, c.level);
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
    EXPECT_EQ(decoded.keyFrames, stream.keyFrames);
    ASSERT_EQ(decoded.pictures.size(), clip.size());
    EXPECT_GT(codec_test::Psnr(decoded.pictures[25].data(), clip[25].data(), clip[25].size()), 30.0);

    ASSERT_TRUE(stream.keyFrames.front());
    int sinceKey = 0;
    for (bool key : stream.keyFrames) {
        sinceKey = key ? 0 : sinceKey + 1;
        ASSERT_LT(sinceKey, c.keyInterval);
    }
    if (c.keyInterval == 15) {
        EXPECT_TRUE(stream.keyFrames[15]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    H264Encoder, H264Preset,
    ::testing::Values(
        // Baseline with constraint_set1: libavcodec's "Constrained Baseline".
        PresetCase{"IpodH264", 0, 66 | (1 << 9), 13, false, 500},
        PresetCase{"PspMainCabac", 1, 77, 21, true, 500},
        PresetCase{"IpodH264Lc", 2, 66 | (1 << 9), 30, false, 15}),
    codec_test::CaseName());

// The refusals both encoders share are in video_encoder_test.cpp.
TEST_F(H264Encoder, RefusesAnOddSizeAndHasItsParameterSetsFromOpenOn) {
    H264VideoEncoder encoder;
    settings::VideoJobParams params = Params(0, 512);
    params.width = 321;
    EXPECT_EQ(encoder.Open(params).error, EINVAL) << "odd width";

    ASSERT_TRUE(encoder.Open(Params(0, 512, 1)).ok());
    const uint8_t* header = nullptr;
    const int32_t headerBytes = encoder.GetDecoderConfig(&header);
    ASSERT_GT(headerBytes, 0) << "the parameter sets are there from Open on";
    EXPECT_EQ(codec_test::ByteStreamUnitTypes(Bytes(header, header + headerBytes)),
              (std::vector<int>{7, 8}));
}

// A clip that turns demanding after 5 seconds makes average-bit-rate
// encoding overshoot; the stream must still pass the level's buffer model
// (level 1.3: 768 kbit/s into a 2000 kbit buffer that starts 90 % full,
// each picture taken out whole at its time). Frame threads plan each frame
// before the ones ahead of it are finished, which leaves the rate control
// less room; 7 is the most the library chooses at 320 x 240.
class H264RateBuffer : public H264Encoder, public ::testing::WithParamInterface<int32_t> {};

TEST_P(H264RateBuffer, IpodH264StaysWithinItsLevelsBitRateAndBuffer) {
    const std::vector<Bytes> clip = codec_test::MakeClip(
        dir_.path(), 12, "noise=alls=20:allf=t:enable='gte(t,5)'");
    ASSERT_EQ(clip.size(), 300u);
    H264VideoEncoder encoder;
    const EncodedStream stream = codec_test::EncodeAll(encoder, Params(0, 768, GetParam()), clip);
    ASSERT_EQ(stream.failures, 0);
    ASSERT_EQ(stream.samples.size(), clip.size());

    constexpr double kBuffer = 2000e3, kPerPicture = 768e3 / 25;
    double fullness = 0.9 * kBuffer;
    for (size_t i = 0; i < stream.samples.size(); ++i) {
        fullness -= double(stream.samples[i].size()) * 8;
        ASSERT_GE(fullness, 0) << "buffer underflow at picture " << i;
        fullness = std::min(kBuffer, fullness + kPerPicture);
    }
}

INSTANTIATE_TEST_SUITE_P(H264Encoder, H264RateBuffer, ::testing::Values(1, 3, 7));

// With frame threads the first frames come some calls late; every picture
// still comes out, in its order, with the key flags the stream has.
struct ThreadCase {
    const char* name;
    int32_t threads;
    bool late;  // the first picture's frame comes after a later call
};

class H264Threads : public H264Encoder, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(H264Threads, HandOutEveryFrameInOrder) {
    const ThreadCase& c = GetParam();
    const std::vector<Bytes> clip = codec_test::MakeClip(dir_.path(), 2);
    H264VideoEncoder encoder;
    ASSERT_TRUE(encoder.Open(Params(1, 768, c.threads)).ok());
    Bytes out(320 * 240 * 4);
    bool key = false;
    EXPECT_EQ(encoder.Encode(clip[0].data(), clip[0].size(), out.data(), out.size(), &key) == 0, c.late);
    encoder.Close();

    const EncodedStream stream = codec_test::EncodeAll(encoder, Params(1, 768, c.threads), clip);
    ASSERT_EQ(stream.failures, 0);
    ASSERT_EQ(stream.samples.size(), clip.size());
    const DecodedStream decoded = codec_test::DecodeH264(stream.config, stream.samples, true);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.keyFrames, stream.keyFrames);
    ASSERT_EQ(decoded.pictures.size(), clip.size());
    for (size_t i = 0; i + 1 < clip.size(); ++i) {
        const double own = codec_test::Psnr(decoded.pictures[i].data(), clip[i].data(), clip[i].size());
        const double next = codec_test::Psnr(decoded.pictures[i].data(), clip[i + 1].data(), clip[i].size());
        ASSERT_GT(own, 30.0) << "picture " << i;
        ASSERT_GT(own, next + 3.0) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(H264Encoder, H264Threads,
                         ::testing::Values(ThreadCase{"One", 1, false}, ThreadCase{"Four", 4, true}),
                         codec_test::CaseName());

// ---- The parameter record ------------------------------------------------

struct KeyIntervalCase {
    const char* name;
    int32_t preset, num, den;
    int keyintMax;
};

class H264KeyInterval : public ::testing::TestWithParam<KeyIntervalCase> {};

TEST_P(H264KeyInterval, FollowsThePresetAndFrameRate) {
    const KeyIntervalCase& c = GetParam();
    x264_param_t p;
    x264_param_default(&p);
    SetFixedH264Settings(p);
    settings::VideoJobParams job = Params(c.preset, 512);
    job.frameRateNum = c.num;
    job.frameRateDen = c.den;
    char none[] = "";
    SetJobH264Settings(p, job, none);
    EXPECT_EQ(p.i_keyint_max, c.keyintMax);
}

INSTANTIATE_TEST_SUITE_P(H264Encoder, H264KeyInterval,
                         ::testing::Values(KeyIntervalCase{"Ntsc0", 0, 30000, 1001, 599},
                                           KeyIntervalCase{"Ntsc1", 1, 30000, 1001, 599},
                                           KeyIntervalCase{"Ntsc2", 2, 30000, 1001, 15},
                                           KeyIntervalCase{"Pal0", 0, 25, 1, 500}),
                         codec_test::CaseName());

// The library checks a stream's settings against its level when it opens
// an encoder and warns about every limit they pass; with each preset's
// settings it must find nothing to warn about.
void CollectMessages(void* sink, int level, const char* format, va_list args) {
    if (level > X264_LOG_WARNING) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<std::string*>(sink)->append(text);
}

class H264Level : public ::testing::TestWithParam<int32_t> {};

TEST_P(H264Level, SettingsStayWithinThePresetsLevel) {
    x264_param_t p;
    x264_param_default(&p);
    SetFixedH264Settings(p);
    // A rate above every level's limit: the buffer settings must still hold
    // the stream within it.
    settings::VideoJobParams job = Params(GetParam(), 2500);
    char none[] = "";
    SetJobH264Settings(p, job, none);
    std::string messages;
    p.i_log_level = X264_LOG_WARNING;
    p.pf_log = CollectMessages;
    p.p_log_private = &messages;
    x264_t* encoder = x264_encoder_open(&p);
    ASSERT_NE(encoder, nullptr);
    x264_encoder_close(encoder);
    EXPECT_EQ(messages.find("level"), std::string::npos) << messages;
}

INSTANTIATE_TEST_SUITE_P(H264Encoder, H264Level, ::testing::Values(0, 1, 2));

TEST(VideoEncoderChoice, FollowsTheVideoCodec) {
    EXPECT_NE(dynamic_cast<H264VideoEncoder*>(CreateVideoEncoder(media::VideoCodec::H264).get()), nullptr);
    EXPECT_NE(dynamic_cast<Mpeg4VideoEncoder*>(CreateVideoEncoder(media::VideoCodec::Mpeg4Part2).get()), nullptr);
    EXPECT_NE(dynamic_cast<Mpeg4VideoEncoder*>(CreateVideoEncoder(static_cast<media::VideoCodec>(2)).get()), nullptr);
}

}  // namespace
}  // namespace codec
