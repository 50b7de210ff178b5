/*
 * Checks how ConversionSettings turn into encoder parameters, and how typed and stored values are
 * checked against the device profiles. VideoBitrateKbps and MakeJobParams map stored list
 * positions to rates, codecs and modes. CheckSize and CheckTypedBitrate return a refusal text, or
 * nothing when the value is accepted. ClampToProfile puts back the default for any value a profile
 * does not offer.
 */
#include <gtest/gtest.h>

#include "settings/settings.h"

using namespace settings;

// Stored values below 50 are positions in the rate list: 0 is 256 kbps, 5 is 768 and 9 is 2500.
// Values from 10 to 49 and negative values give 0. Values of 50 and above are kbps as typed.
TEST(VideoBitrate, ThresholdFiftySeparatesPositionsFromTypedRates) {
    struct Case { int32_t stored; int32_t kbps; } cases[] = {
        {0, 256}, {5, 768}, {9, 2500}, {768, 768}, {50, 50}, {49, 0}, {10, 0}, {-1, 0},
    };
    for (auto c : cases) EXPECT_EQ(VideoBitrateKbps(c.stored), c.kbps) << c.stored;
}

// Format 1 of both builds is MPEG-4 Part 2, and the others are H.264. The iPod's preset follows
// the format number, 0 or 2, while the PSP uses preset 1. The MPEG-4 cases still report 1.
TEST(JobParams, CodecAndH264PresetFollowFormatAndBuild) {
    constexpr media::VideoCodec H264 = media::VideoCodec::H264, Mpeg4 = media::VideoCodec::Mpeg4Part2;
    struct Case { const DeviceProfile* profile; int32_t format; media::VideoCodec codec; int32_t preset; } cases[] = {
        {&IpodProfile(), 0, H264, 0}, {&IpodProfile(), 1, Mpeg4, 1}, {&IpodProfile(), 2, H264, 2},
        {&PspProfile(), 0, H264, 1},  {&PspProfile(), 1, Mpeg4, 1},
    };
    for (auto c : cases) {
        ConversionSettings s = DefaultSettings(*c.profile);
        s.format = c.format;
        JobParams p = MakeJobParams(s, *c.profile);
        EXPECT_EQ(p.videoCodec, c.codec) << c.profile->programName << " " << c.format;
        EXPECT_EQ(p.video.h264Profile, c.preset) << c.profile->programName << " " << c.format;
    }
}

// The PSP's sample rate comes from the format alone, 24000 for format 1 and 48000 for format 0,
// and the stored 3 is ignored. The iPod maps stored position 3 to 44100 and 0 to 0.
TEST(JobParams, PspSampleRateFollowsFormatWhateverIsStored) {
    ConversionSettings s = DefaultSettings(PspProfile());
    s.samplerate = 3;
    s.format = 1;
    EXPECT_EQ(MakeJobParams(s, PspProfile()).audio.sampleRate, 24000);
    s.format = 0;
    EXPECT_EQ(MakeJobParams(s, PspProfile()).audio.sampleRate, 48000);
    s = DefaultSettings(IpodProfile());
    s.samplerate = 3;
    EXPECT_EQ(MakeJobParams(s, IpodProfile()).audio.sampleRate, 44100);
    s.samplerate = 0;
    EXPECT_EQ(MakeJobParams(s, IpodProfile()).audio.sampleRate, 0);
}

// A rate of 1000 is at least 50, so it is used as typed and useBitrate is set. Frame rate
// positions 1, 2 and 3 give a denominator of 1001, a numerator of 25000 and 30000/1001, while 0, 4
// and -1 give 0/0. Audio position 5 is 160 kbps, and width and height come from the iPod's 320x240
// default.
TEST(JobParams, FieldsFromSettings) {
    ConversionSettings s = DefaultSettings(IpodProfile());
    s.bitrate = 1000;
    s.framerate = 3;
    s.multipass = 1;
    s.flip = 1;
    s.audioBitrate = 5;
    s.channels = 1;
    JobParams p = MakeJobParams(s, IpodProfile());
    EXPECT_EQ(p.video.bitrateKbps, 1000);
    EXPECT_TRUE(p.video.useBitrate);
    EXPECT_EQ(p.video.passMode, 1);
    EXPECT_EQ(p.video.frameRateNum, 30000);
    EXPECT_EQ(p.video.frameRateDen, 1001);
    EXPECT_EQ(p.video.width, 320);
    EXPECT_EQ(p.video.height, 240);
    EXPECT_EQ(p.video.quality, 5);
    EXPECT_TRUE(p.video.flip);
    EXPECT_EQ(p.audio.bitrateKbps, 160);
    EXPECT_EQ(p.audio.channels, 1);
    for (int32_t pos : {0, 4, -1}) {
        s.framerate = pos;
        p = MakeJobParams(s, IpodProfile());
        EXPECT_EQ(p.video.frameRateNum, 0);
        EXPECT_EQ(p.video.frameRateDen, 0);
    }
    s.framerate = 1;
    EXPECT_EQ(MakeJobParams(s, IpodProfile()).video.frameRateDen, 1001);
    s.framerate = 2;
    EXPECT_EQ(MakeJobParams(s, IpodProfile()).video.frameRateNum, 25000);
}

// A stored 0 means Auto for both settings. Deinterlace 1 is On and 2 is Off, and crop 1 is Off.
// Any cropEdges make the crop Explicit, whatever crop holds.
TEST(JobParams, DeinterlaceAndCrop) {
    ConversionSettings s = DefaultSettings(PspProfile());
    JobParams p = MakeJobParams(s, PspProfile());
    EXPECT_EQ(p.video.deinterlace, DeinterlaceMode::Auto);
    EXPECT_EQ(p.video.crop, CropMode::Auto);
    s.deinterlace = 1;
    s.crop = 1;
    p = MakeJobParams(s, PspProfile());
    EXPECT_EQ(p.video.deinterlace, DeinterlaceMode::On);
    EXPECT_EQ(p.video.crop, CropMode::Off);
    s.deinterlace = 2;
    // An explicit crop of the command line takes the place of the setting.
    s.cropEdges = media::Bands{2, 4, 6, 8};
    p = MakeJobParams(s, PspProfile());
    EXPECT_EQ(p.video.deinterlace, DeinterlaceMode::Off);
    EXPECT_EQ(p.video.crop, CropMode::Explicit);
    EXPECT_EQ(p.video.cropEdges, (media::Bands{2, 4, 6, 8}));
}

TEST(JobParams, Volume) {
    // Volume 0 maps to Same and 1 to Even.
    ConversionSettings s = DefaultSettings(IpodProfile());
    EXPECT_EQ(MakeJobParams(s, IpodProfile()).audio.volume, settings::VolumeMode::Same);
    s.volume = 1;
    const JobParams p = MakeJobParams(s, IpodProfile());
    EXPECT_EQ(p.audio.volume, settings::VolumeMode::Even);
    // Measured only by a conversion's first pass.
    EXPECT_FALSE(p.audio.measured);
}

// Each dimension is raised to the profile's step, so 321x241 becomes 324x244 on the iPod and
// 328x248 on the PSP. Text that is not a number gives 0 for that dimension, so 640 alone becomes
// 640x0.
TEST(Resolution, TextsRaisedToTheProfileStep) {
    struct Case { const DeviceProfile* profile; const char* text; Size size; } cases[] = {
        {&IpodProfile(), "640x480", {640, 480}}, {&IpodProfile(), "720x304", {720, 304}},
        {&IpodProfile(), "321x241", {324, 244}}, {&PspProfile(), "321x241", {328, 248}},
        {&PspProfile(), "320x240", {320, 240}},  {&IpodProfile(), "abc", {0, 0}},
        {&IpodProfile(), "640", {640, 0}},       {&IpodProfile(), "", {0, 0}},
        {&PspProfile(), "368x208", {368, 208}},
    };
    for (auto c : cases)
        EXPECT_EQ(ResolutionFromText(*c.profile, c.text), c.size) << c.profile->programName << " " << c.text;
    EXPECT_EQ(ResolutionText(324, 244), "324x244");
}

// One check for a typed resolution, the --size option and the stored keys.
TEST(Resolution, SizesOutsideThePlayersLimitsAreRefused) {
    // Width must lie between 16 and 720 and height between 16 and 480. 640x48 passes, while 16x12,
    // 724 wide, 488 high and a negative width are all refused with the same message.
    const char* refusal = "Resolution must be between 16x16 and 720x480";
    const struct {
        Size size;
        bool accepted;
    } cases[] = {
        {{16, 16}, true},   {{720, 480}, true},  {{320, 240}, true},   {{640, 48}, true},
        {{0, 0}, false},    {{8, 8}, false},     {{16, 12}, false},    {{724, 480}, false},
        {{720, 488}, false}, {{99996, 99996}, false}, {{-4, 240}, false},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> refused = CheckSize(c.size);
        EXPECT_EQ(!refused, c.accepted) << c.size.width << "x" << c.size.height;
        if (refused) {
            EXPECT_EQ(*refused, refusal);
        }
    }
}

// The upper limit depends on the format: 768, 2500 and 1500 for the iPod's formats 0, 1 and 2, and
// 2500 for both PSP formats. 50 is the lower limit in every case.
TEST(TypedBitrate, LimitsAndMessagesPerFormat) {
    struct Case { const DeviceProfile* profile; int32_t format; int64_t kbps; const char* refusal; } cases[] = {
        {&IpodProfile(), 0, 768, nullptr},
        {&IpodProfile(), 0, 800, "Bitrate must be between 50 and 768"},
        {&IpodProfile(), 0, 49, "Bitrate must be between 50 and 768"},
        {&IpodProfile(), 1, 2500, nullptr},
        {&IpodProfile(), 1, 2501, "Bitrate must be between 50 and 2500"},
        {&IpodProfile(), 2, 1501, "Bitrate must be between 50 and 1500"},
        {&IpodProfile(), 2, 50, nullptr},
        // The PSP's formats have an upper limit too.
        {&PspProfile(), 0, 2500, nullptr},
        {&PspProfile(), 0, 2501, "Bitrate must be between 50 and 2500"},
        {&PspProfile(), 0, 100000, "Bitrate must be between 50 and 2500"},
        {&PspProfile(), 1, 99999, "Bitrate must be between 50 and 2500"},
        {&PspProfile(), 1, 50, nullptr},
        {&PspProfile(), 1, 49, "Bitrate must be between 50 and 2500"},
    };
    for (auto c : cases) {
        auto r = CheckTypedBitrate(*c.profile, c.format, c.kbps);
        if (c.refusal)
            EXPECT_EQ(r.value_or("accepted"), c.refusal) << c.kbps;
        else
            EXPECT_FALSE(r.has_value()) << c.kbps;
    }
}

// The iPod offers three formats and the PSP two, and each format has its own bitrate list length,
// preselected entry and resolution list. VideoBitrateText turns a list position into its kbps
// text.
TEST(Profiles, EntriesOfferedPerFormat) {
    const DeviceProfile& ipod = IpodProfile();
    ASSERT_EQ(ipod.formats.size(), 3u);
    EXPECT_STREQ(ipod.formats[2].name, "H264-LC");
    EXPECT_EQ(ipod.formats[0].bitrateCount, 6);
    EXPECT_EQ(ipod.formats[0].bitratePreselected, 2);
    EXPECT_EQ(ipod.formats[1].bitrateCount, 10);
    EXPECT_EQ(ipod.formats[2].bitrateCount, 9);
    EXPECT_EQ(ipod.formats[0].resolutions.size(), 5u);
    EXPECT_EQ(ipod.formats[1].resolutions.size(), 13u);
    EXPECT_STREQ(ipod.formats[1].resolutions[12], "720x304");
    EXPECT_TRUE(ipod.formats[1].qualityUsable);
    EXPECT_FALSE(ipod.formats[0].qualityUsable);
    const DeviceProfile& psp = PspProfile();
    ASSERT_EQ(psp.formats.size(), 2u);
    EXPECT_STREQ(psp.formats[0].resolutions[4], "368x208");
    EXPECT_EQ(psp.formats[1].bitratePreselected, 2);
    EXPECT_EQ(VideoBitrateText(0), "256 kbps");
    EXPECT_EQ(VideoBitrateText(9), "2500 kbps");
}

// Each value set outside its list returns to the profile's default. Channels 6 becomes 2, and on
// the iPod sample rate 5 becomes 0.
TEST(Clamp, PositionsOutsideTheirListsFallBackToDefaults) {
    for (const DeviceProfile* profile : {&IpodProfile(), &PspProfile()}) {
        ConversionSettings s = DefaultSettings(*profile);
        s.format = 7;
        s.bitrate = 30;
        s.framerate = 9;
        s.quality = 12;
        s.audioBitrate = 6;
        s.channels = 6;
        s.samplerate = 5;
        s.displayAspectRatio = 2;
        s.sourceAspectRatio = -1;
        ClampToProfile(s, *profile);
        ConversionSettings d = DefaultSettings(*profile);
        EXPECT_EQ(s.format, d.format);
        EXPECT_EQ(s.bitrate, d.bitrate);
        EXPECT_EQ(s.framerate, d.framerate);
        EXPECT_EQ(s.quality, d.quality);
        EXPECT_EQ(s.audioBitrate, d.audioBitrate);
        EXPECT_EQ(s.channels, 2);
        EXPECT_EQ(s.displayAspectRatio, d.displayAspectRatio);
        EXPECT_EQ(s.sourceAspectRatio, d.sourceAspectRatio);
        if (profile == &IpodProfile()) {
            EXPECT_EQ(s.samplerate, 0);
        }
        // A typed rate beyond the format's limits, or a position the format
        // does not offer, is not kept.
        for (const int32_t bitrate : {99999, 2501, 10}) {
            s.bitrate = bitrate;
            ClampToProfile(s, *profile);
            EXPECT_EQ(s.bitrate, d.bitrate) << bitrate;
        }
        // A typed rate and valid positions are kept.
        s.bitrate = 768;
        s.channels = 1;
        ClampToProfile(s, *profile);
        EXPECT_EQ(s.bitrate, 768);
        EXPECT_EQ(s.channels, 1);
    }
}
