/*
 * Runs MediaSource end to end on small media files that ffmpeg makes on demand through Fixture.
 * Most tests open a file, check the types it states (subtype, size, aspect, wave format) and then
 * pull samples with ReadSample. They read either one stream at a time through ReadAll, or both
 * interleaved by start time. Other tests cover the life cycle of Close, Reopen and Stop, as well
 * as failed opens and truncated or damaged input. The rest cover per-stream queue behaviour and
 * frame-rate detection, which must leave the source at its first sample.
 */
#include "source/media_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "source/stream_decoder.h"
#include "tests/support/test_support.h"

namespace {

using namespace source;
using testing_support::MakeMedia;
using testing_support::TempDir;

// Fixtures are made on first use into the build folder and shared by the
// test processes; the name carries a digest of the ffmpeg arguments, so a
// changed recipe makes a new file. Files appear under their name at once
// and whole (made under a private name, then renamed).
class MediaSourceTest : public ::testing::Test {
protected:
    // One TempDir serves every test of the suite: it holds the private copies made before
    // publishing and the files tests write themselves.
    static void SetUpTestSuite() { dir_ = std::make_unique<TempDir>(); }
    static void TearDownTestSuite() { dir_.reset(); }

    // The recipe is every argument followed by a newline, and its hash (taken modulo 1000000007)
    // goes between stem and extension. For example "av.mp4" becomes "av-<digest>.mp4", so two
    // recipes under one name never share a file.
    static std::string Fixture(const std::string& name, const std::vector<std::string>& args) {
        std::string recipe;
        for (const std::string& a : args) recipe += a + '\n';
        const std::filesystem::path shared = SOURCE_FIXTURE_DIR;
        std::filesystem::create_directories(shared);
        const std::filesystem::path stem(name);
        const std::filesystem::path path =
            shared / (stem.stem().string() + "-" + std::to_string(std::hash<std::string>{}(recipe) % 1000000007) +
                      stem.extension().string());
        if (std::filesystem::exists(path)) return path.string();
        const std::filesystem::path made = *dir_ / name;
        // An empty path tells the caller that ffmpeg could not make the file; tests that read the
        // file's bytes check for it first.
        if (!MakeMedia(args, made)) return {};
        std::error_code ec;
        // The copy goes to a name that carries this process's id, so processes making the same
        // fixture at once never write into one file, and the rename publishes it whole.
        std::filesystem::copy_file(made, path.string() + ".part-" + std::to_string(::getpid()),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        std::filesystem::rename(path.string() + ".part-" + std::to_string(::getpid()), path, ec);
        // If the rename reported an error, the private copy in the suite's temp dir is used
        // instead.
        return ec ? made.string() : path.string();
    }

    // One second of a 64x48 test pattern at 25 pictures a second, with one second of an 8 kHz
    // tone; -shortest stops at the shorter stream. Several tests reuse this file.
    static std::string PicturesAndSound() {
        return Fixture("av.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                                  "sine=f=440:r=8000:d=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
    }

    static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> MediaSourceTest::dir_;

struct Sample {
    int64_t start;
    std::vector<uint8_t> bytes;
};

// The byte count of one delivered picture follows its layout. YV12 takes 12 bits a pixel (64x48
// gives 4608 bytes), YUY2 takes 16, and anything else 4 bytes. The height is made positive because
// top-down pictures state it negative.
int32_t PictureBytes(const MediaType& type) {
    const VideoInfoHeader* v = type.video();
    const int32_t w = v->width, h = v->height < 0 ? -v->height : v->height;
    switch (PictureLayoutOf(type.subtype)) {
        case media::PictureLayout::Yv12: return w * h * 3 / 2;
        case media::PictureLayout::Yuy2: return w * h * 2;
        default: return w * h * 4;
    }
}

// Reads one stream until ReadSample returns 0 or less, or until limit samples are held, keeping
// the n bytes returned and the start time. The picture buffer is exactly one picture; sound gets
// 64 KiB.
std::vector<Sample> ReadAll(MediaSource& source, StreamKind kind, size_t limit = 100000) {
    std::vector<Sample> samples;
    const int32_t size = kind == StreamKind::Video ? PictureBytes(source.videoType) : 1 << 16;
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    int64_t t = 0;
    int32_t n;
    while (samples.size() < limit && (n = source.ReadSample(buffer.data(), size, &t, kind)) > 0)
        samples.push_back({t, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
    return samples;
}

TEST_F(MediaSourceTest, PicturesAndSound) {
    MediaSource source;
    ASSERT_TRUE(source.Open(PicturesAndSound()).ok());
    ASSERT_TRUE(source.hasVideo);
    ASSERT_TRUE(source.hasAudio);
    // Times are in 100 ns units: the one-second clip lasts about 10,000,000, and 25 pictures a
    // second are 400,000 apart.
    EXPECT_NEAR(static_cast<double>(source.duration), 10'000'000.0, 500'000.0);

    const VideoInfoHeader* v = source.videoType.video();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(source.videoType.subtype, SubType::kYV12);
    EXPECT_EQ(v->width, 64);
    EXPECT_EQ(v->height, 48);
    EXPECT_EQ(v->avgTimePerFrame, 400000);
    EXPECT_EQ(source.videoType.formattype, FormatType::kVideoInfo2);  // square pixels stated
    EXPECT_EQ(v->pictAspectRatioX, 4u);
    EXPECT_EQ(v->pictAspectRatioY, 3u);

    const WaveFormat* w = source.audioType.wave();
    ASSERT_NE(w, nullptr);
    // The decoder's own samples: floats.
    EXPECT_EQ(source.audioType.subtype, SubType::kIEEEFloat);
    EXPECT_EQ(w->formatTag, kWaveFormatIeeeFloat);
    EXPECT_TRUE(w->floatSamples);
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(w->samplesPerSec, 8000u);
    EXPECT_EQ(w->bitsPerSample, 32);
    EXPECT_EQ(w->blockAlign, 4);
    EXPECT_EQ(w->avgBytesPerSec, 32000u);

    // Read both streams the way the worker does: the earlier one first.
    std::vector<int64_t> pictureTimes, soundTimes;
    size_t soundBytes = 0;
    std::vector<uint8_t> picture(static_cast<size_t>(PictureBytes(source.videoType)));
    std::vector<uint8_t> sound(32000);
    int64_t pt = 0, st = 0;
    bool pictures = source.ReadSample(picture.data(), static_cast<int32_t>(picture.size()), &pt, StreamKind::Video) > 0;
    int32_t n = source.ReadSample(sound.data(), 32000, &st, StreamKind::Audio);
    bool sounds = n > 0;
    // A picture is taken whenever its time is no later than the pending sound's, or the sound has
    // ended. A picture read counts only if it fills the whole buffer.
    while (pictures || sounds) {
        if (pictures && (!sounds || pt <= st)) {
            pictureTimes.push_back(pt);
            pictures = source.ReadSample(picture.data(), static_cast<int32_t>(picture.size()), &pt,
                                         StreamKind::Video) == static_cast<int32_t>(picture.size());
        } else {
            soundTimes.push_back(st);
            soundBytes += static_cast<size_t>(n);
            n = source.ReadSample(sound.data(), 32000, &st, StreamKind::Audio);
            sounds = n > 0;
        }
    }
    ASSERT_EQ(pictureTimes.size(), 25u);
    EXPECT_EQ(pictureTimes.front(), 0);
    for (size_t i = 1; i < pictureTimes.size(); ++i) EXPECT_EQ(pictureTimes[i] - pictureTimes[i - 1], 400000);
    ASSERT_FALSE(soundTimes.empty());
    EXPECT_LT(soundTimes.front(), 500'000);
    for (size_t i = 1; i < soundTimes.size(); ++i) EXPECT_GT(soundTimes[i], soundTimes[i - 1]);
    // One second of 8 kHz mono 32-bit floats is 8000 × 4 = 32000 bytes; the tolerance leaves room
    // for AAC framing at the ends.
    EXPECT_NEAR(static_cast<double>(soundBytes), 32000.0, 6000.0);
}

// The planes of a picture come in the order Y, V, U.
TEST_F(MediaSourceTest, PlanesComeInYvuOrder) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture("red.mkv", {"-f", "lavfi", "-i", "color=c=red:s=32x16:r=25:d=0.2",
                                                "-c:v", "ffv1", "-pix_fmt", "yuv420p"})).ok());
    std::vector<Sample> pictures = ReadAll(source, StreamKind::Video);
    ASSERT_FALSE(pictures.empty());
    const std::vector<uint8_t>& p = pictures.front().bytes;
    ASSERT_EQ(p.size(), 32u * 16 * 3 / 2);
    // Red's luma and two chroma values. The Y plane of 32×16 takes 512 bytes and each quarter-size
    // chroma plane 128, so V starts at 512 and U at 640.
    EXPECT_NEAR(p[0], 81, 2);          // Y
    EXPECT_NEAR(p[32 * 16], 240, 2);   // V plane second
    EXPECT_NEAR(p[32 * 16 + 128], 90, 2);  // U plane last
}

TEST_F(MediaSourceTest, SoundOnly) {
    MediaSource source;
    // Half a second of 8 kHz mono 16-bit PCM is 4000 samples of 2 bytes, the 8000 bytes checked
    // below.
    ASSERT_TRUE(source.Open(Fixture("tone.wav", {"-f", "lavfi", "-i", "sine=r=8000:d=0.5"})).ok());
    EXPECT_FALSE(source.hasVideo);
    EXPECT_TRUE(source.hasAudio);
    EXPECT_EQ(source.videoSink(), nullptr);
    int64_t t = 0;
    // Reading a stream the file lacks returns 0 at once instead of waiting.
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Video), 0);
    size_t bytes = 0;
    for (const Sample& s : ReadAll(source, StreamKind::Audio)) bytes += s.bytes.size();
    EXPECT_EQ(bytes, 8000u);
}

TEST_F(MediaSourceTest, PicturesOnly) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture("silent.avi", {"-f", "lavfi", "-i", "testsrc=s=32x32:r=10:d=1",
                                                   "-c:v", "mpeg4"})).ok());
    EXPECT_TRUE(source.hasVideo);
    EXPECT_FALSE(source.hasAudio);
    // One second at 10 pictures a second gives 10.
    EXPECT_EQ(ReadAll(source, StreamKind::Video).size(), 10u);
    int64_t t = 0;
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Audio), 0);
}

// The PNG is marked as attached picture (cover art), so the source must report no video and
// deliver the sound alone.
TEST_F(MediaSourceTest, CoverArtIsNoPictureStream) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture("cover.mp3",
                                    {"-f", "lavfi", "-i", "sine=d=0.5", "-f", "lavfi", "-i", "color=s=32x32:d=1",
                                     "-map", "0", "-map", "1", "-frames:v", "1", "-c:a", "libmp3lame", "-c:v",
                                     "png", "-disposition:v", "attached_pic"})).ok());
    EXPECT_FALSE(source.hasVideo);
    EXPECT_TRUE(source.hasAudio);
    EXPECT_FALSE(ReadAll(source, StreamKind::Audio).empty());
}

// MPEG-2 states a 16:9 display aspect over 64x48 stored pixels. The stored size stays as width and
// height, and the aspect arrives through the VideoInfo2 picture-aspect fields.
TEST_F(MediaSourceTest, AnamorphicMpeg2ReportsItsPictureAspect) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture("wide.mpg", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=0.4", "-c:v",
                                                 "mpeg2video", "-aspect", "16:9"})).ok());
    ASSERT_TRUE(source.hasVideo);
    const VideoInfoHeader* v = source.videoType.video();
    EXPECT_EQ(source.videoType.formattype, FormatType::kVideoInfo2);
    EXPECT_EQ(v->width, 64);
    EXPECT_EQ(v->height, 48);
    EXPECT_EQ(v->pictAspectRatioX, 16u);
    EXPECT_EQ(v->pictAspectRatioY, 9u);
}

// Layouts the renderer does not take arrive as YV12 of the same size.
struct LayoutCase {
    const char* name;
    const char* pixelFormat;
};

// gtest prints parameters with this, so a failure names the layout instead of dumping bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class SourceLayouts : public MediaSourceTest, public ::testing::WithParamInterface<LayoutCase> {};

// 0.2 s at 25 pictures a second is 5 pictures, each 48×32×3/2 = 2304 bytes once converted.
TEST_P(SourceLayouts, ArriveAsYV12) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture(std::string(GetParam().name) + ".mkv",
                                    {"-f", "lavfi", "-i", "testsrc=s=48x32:r=25:d=0.2", "-c:v", "ffv1",
                                     "-pix_fmt", GetParam().pixelFormat})).ok());
    EXPECT_EQ(source.videoType.subtype, SubType::kYV12);
    EXPECT_EQ(source.videoType.video()->width, 48);
    EXPECT_EQ(source.videoType.video()->height, 32);
    std::vector<Sample> pictures = ReadAll(source, StreamKind::Video);
    ASSERT_EQ(pictures.size(), 5u);
    EXPECT_EQ(pictures[0].bytes.size(), 48u * 32 * 3 / 2);
}

// The case name also becomes the test name and the fixture's file stem.
INSTANTIATE_TEST_SUITE_P(Formats, SourceLayouts,
                         ::testing::Values(LayoutCase{"TenBit", "yuv420p10le"}, LayoutCase{"Planar422", "yuv422p"},
                                           LayoutCase{"Planar444", "yuv444p"}, LayoutCase{"Gray", "gray"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Raw NV12 and palette pictures in AVI also reach the renderer as YV12.
TEST_F(MediaSourceTest, NV12AndPalettisedArriveAsYV12) {
    for (const char* fmt : {"nv12", "pal8"}) {
        SCOPED_TRACE(fmt);
        MediaSource source;
        ASSERT_TRUE(source.Open(Fixture(std::string(fmt) + ".avi", {"-f", "lavfi", "-i", "testsrc=s=48x32:r=25:d=0.2",
                                                                    "-c:v", "rawvideo", "-pix_fmt", fmt})).ok());
        EXPECT_EQ(source.videoType.subtype, SubType::kYV12);
        EXPECT_EQ(ReadAll(source, StreamKind::Video).size(), 5u);
    }
}

// Odd sizes have no exact 4:2:0 byte count: they arrive as top-down RGB32.
TEST_F(MediaSourceTest, OddSizeArrivesAsTopDownRgb) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture("odd.mkv", {"-f", "lavfi", "-i", "color=c=blue:s=33x17:r=25:d=0.2,format=yuv444p",
                                                "-c:v", "ffv1"})).ok());
    EXPECT_EQ(source.videoType.subtype, SubType::kRGB32);
    EXPECT_EQ(source.videoType.video()->width, 33);
    // The negative height marks top-down rows.
    EXPECT_EQ(source.videoType.video()->height, -17);
    std::vector<Sample> pictures = ReadAll(source, StreamKind::Video);
    ASSERT_FALSE(pictures.empty());
    const std::vector<uint8_t>& p = pictures[0].bytes;
    // 33×17 pixels of 4 bytes each is 2244 bytes.
    ASSERT_EQ(p.size(), 33u * 17 * 4);
    // B, G, R of the last pixel: blue.
    EXPECT_GT(p[p.size() - 4], 200);
    EXPECT_LT(p[p.size() - 2], 50);
}

// Stands for any mask with six bits set. DeliverInterleavedPcm checks the bit count and then
// writes this value into the received mask, so the whole-format comparison can pass.
constexpr uint32_t kAnySixSpeakers = 0xFFFFFFFFu;

// Holds the ffmpeg arguments that make the file and the whole WaveFormat the source must state,
// which is compared with == below.
struct SoundCase {
    const char* name;
    std::vector<std::string> args;
    WaveFormat expected;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class SourceSoundFormats : public MediaSourceTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SourceSoundFormats, DeliverInterleavedPcm) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture(GetParam().name, GetParam().args)).ok());
    ASSERT_TRUE(source.hasAudio);
    // A copy, so that the mask can be overwritten without touching the source's type.
    WaveFormat got = *source.audioType.wave();
    // Which six speakers a 5.1 file names is the file's business.
    if (GetParam().expected.channelMask == kAnySixSpeakers) {
        EXPECT_EQ(__builtin_popcount(got.channelMask), 6);
        got.channelMask = kAnySixSpeakers;
    }
    EXPECT_EQ(got, GetParam().expected);
    size_t bytes = 0;
    for (const Sample& s : ReadAll(source, StreamKind::Audio)) {
        // Every sample has to hold whole blocks, one sample for each channel.
        EXPECT_EQ(s.bytes.size() % GetParam().expected.blockAlign, 0u);
        bytes += s.bytes.size();
    }
    // A fifth of a second of sound, give or take the codec's framing.
    const double expected = GetParam().expected.avgBytesPerSec / 5.0;
    // For example, 8 kHz stereo 16-bit gives 32000 bytes a second, a fifth is 6400, and 30 %
    // allows 1920 either way.
    EXPECT_NEAR(static_cast<double>(bytes), expected, expected * 0.3);
}

// Derives blockAlign and avgBytesPerSec the way the format does: 2 channels of 16 bits make a
// 4-byte block, and at 8000 a second that is 32000 bytes. Valid bits and mask stay 0 unless an
// extensible case passes them.
WaveFormat Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t valid = 0,
                uint32_t mask = 0) {
    WaveFormat w;
    w.formatTag = tag;
    w.channels = channels;
    w.samplesPerSec = rate;
    w.bitsPerSample = bits;
    w.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    w.avgBytesPerSec = rate * w.blockAlign;
    w.validBitsPerSample = valid;
    w.channelMask = mask;
    return w;
}

// Sets the float flag, which the float and float extensible cases expect on top of the tag.
WaveFormat Floats(WaveFormat w) {
    w.floatSamples = true;
    return w;
}

// 0.2 s of an 8 kHz sine forced into the given channel layout, with the codec arguments appended.
std::vector<std::string> Tone(const std::string& layout, std::vector<std::string> codec) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=r=8000:d=0.2", "-af",
                                     "aformat=channel_layouts=" + layout};
    args.insert(args.end(), codec.begin(), codec.end());
    return args;
}

// Multichannel sound and FLAC's 24 bits in 32-bit containers come as extensible formats. The AC-3
// file is made at 32 kHz, a rate that encoder takes, and decodes to floats.
INSTANTIATE_TEST_SUITE_P(
    Formats, SourceSoundFormats,
    ::testing::Values(
        SoundCase{"u8.wav", Tone("mono", {"-c:a", "pcm_u8"}), Wave(kWaveFormatPcm, 1, 8000, 8)},
        SoundCase{"s16.wav", Tone("stereo", {"-c:a", "pcm_s16le"}), Wave(kWaveFormatPcm, 2, 8000, 16)},
        SoundCase{"float.mka", Tone("stereo", {"-c:a", "pcm_f32le"}), Floats(Wave(kWaveFormatIeeeFloat, 2, 8000, 32))},
        SoundCase{"s24.flac", Tone("stereo", {"-c:a", "flac", "-sample_fmt", "s32"}),
                  Wave(kWaveFormatExtensible, 2, 8000, 32, 24, 0x3)},
        SoundCase{"surround.mka", Tone("5.1", {"-c:a", "ac3", "-ar", "32000"}),
                  Floats(Wave(kWaveFormatExtensible, 6, 32000, 32, 32, kAnySixSpeakers))},
        SoundCase{"surround.wav", Tone("5.1", {"-c:a", "pcm_s16le"}),
                  Wave(kWaveFormatExtensible, 6, 8000, 16, 16, kAnySixSpeakers)}),
    [](const auto& p) {
        // gtest test names may hold only letters, digits and underscores, so the dots in file
        // names become underscores.
        std::string n = p.param.name;
        for (char& c : n)
            if (c == '.') c = '_';
        return n;
    });

// After Close and Reopen, the types and duration must match the first open, and reading starts
// again from the first picture.
TEST_F(MediaSourceTest, ReopenStartsAgainWithTheSameTypes) {
    MediaSource source;
    ASSERT_TRUE(source.Open(PicturesAndSound()).ok());
    const MediaType video = source.videoType, audio = source.audioType;
    const int64_t duration = source.duration;
    EXPECT_EQ(ReadAll(source, StreamKind::Video, 10).size(), 10u);

    source.Close();
    EXPECT_FALSE(source.hasVideo);
    // -1 here makes the check after Reopen show that the time really was set to 0.
    int64_t t = -1;
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Video), 0);
    ASSERT_TRUE(source.Reopen().ok());
    EXPECT_TRUE(source.hasVideo);
    EXPECT_TRUE(source.hasAudio);
    EXPECT_EQ(source.videoType, video);
    EXPECT_EQ(source.audioType, audio);
    EXPECT_EQ(source.duration, duration);
    // A null buffer of size 0 still takes a sample off the queue: ReadSample returns 1 and sets
    // the time, which is why only 24 of the 25 pictures remain.
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Video), 1);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(ReadAll(source, StreamKind::Video).size(), 24u);
}

TEST_F(MediaSourceTest, NonMediaFailsToOpen) {
    std::string bytes(4096, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
    testing_support::WriteFile(*dir_ / "noise.avi", bytes);
    testing_support::WriteFile(*dir_ / "notes.txt", "Nothing to see here.\nJust words.\n");
    // Media, but with neither pictures nor sound.
    testing_support::WriteFile(*dir_ / "lines.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
    // Random bytes, plain text, subtitles alone and a missing file must all fail to open. They
    // must leave both stream flags false, accept Close twice, and return 0 from ReadSample.
    for (const char* name : {"noise.avi", "notes.txt", "lines.srt", "missing.mp4"}) {
        SCOPED_TRACE(name);
        MediaSource source;
        EXPECT_FALSE(source.Open((*dir_ / name).string()).ok());
        EXPECT_FALSE(source.hasVideo);
        EXPECT_FALSE(source.hasAudio);
        source.Close();
        source.Close();
        int64_t t = 0;
        EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Audio), 0);
    }
    // Reopen with no earlier Open has nothing to open again and fails.
    MediaSource never;
    never.Close();
    EXPECT_FALSE(never.Reopen().ok());
}

// The cut keeps a little over half of a two-second file of 50 pictures. Fewer than 50 must arrive,
// the last starting before 1.8 s (18,000,000), and both streams must then report their end instead
// of waiting.
TEST_F(MediaSourceTest, TruncatedFileEndsEarly) {
    const std::string full = Fixture("long.ts", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=2", "-f", "lavfi",
                                                 "-i", "sine=r=8000:d=2", "-c:v", "mpeg2video", "-c:a", "mp2",
                                                 "-shortest"});
    ASSERT_FALSE(full.empty());
    std::string bytes = testing_support::ReadFile(full);
    const std::filesystem::path cut = *dir_ / "cut.ts";
    testing_support::WriteFile(cut, bytes.substr(0, bytes.size() / 2 + 101));

    MediaSource source;
    ASSERT_TRUE(source.Open(cut.string()).ok());
    ASSERT_TRUE(source.hasVideo);
    std::vector<Sample> pictures = ReadAll(source, StreamKind::Video);
    ASSERT_FALSE(pictures.empty());
    EXPECT_LT(pictures.size(), 50u);
    EXPECT_LT(pictures.back().start, 18'000'000);
    ReadAll(source, StreamKind::Audio);
    int64_t t = 0;
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Video), 0);
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Audio), 0);
}

TEST_F(MediaSourceTest, DamagedPacketsAreSkipped) {
    // Same arguments as in TruncatedFileEndsEarly, so both tests share one fixture file.
    const std::string full = Fixture("long.ts", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=2", "-f", "lavfi",
                                                 "-i", "sine=r=8000:d=2", "-c:v", "mpeg2video", "-c:a", "mp2",
                                                 "-shortest"});
    ASSERT_FALSE(full.empty());
    std::string bytes = testing_support::ReadFile(full);
    // Garbage over a stretch in the first half, packet headers included.
    for (size_t i = bytes.size() / 5; i < bytes.size() / 5 + 3000; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    const std::filesystem::path damaged = *dir_ / "damaged.ts";
    testing_support::WriteFile(damaged, bytes);

    MediaSource source;
    ASSERT_TRUE(source.Open(damaged.string()).ok());
    std::vector<Sample> pictures = ReadAll(source, StreamKind::Video);
    ASSERT_FALSE(pictures.empty());
    // Decoding went on past the damage to the end of the input.
    EXPECT_GT(pictures.back().start, 18'000'000);
    EXPECT_GT(pictures.size(), 25u);
    EXPECT_FALSE(ReadAll(source, StreamKind::Audio).empty());
}

// Reading one stream to its end while the other is never read must not
// stall: each wait raises the unread stream's queue limit.
TEST_F(MediaSourceTest, ReadingOneStreamAloneNeverStalls) {
    for (StreamKind kind : {StreamKind::Video, StreamKind::Audio}) {
        MediaSource source;
        ASSERT_TRUE(source.Open(PicturesAndSound()).ok());
        EXPECT_FALSE(ReadAll(source, kind).empty());
        int64_t t = 0;
        // Once a stream has ended, further reads return 0 instead of waiting for the unread
        // stream.
        EXPECT_EQ(source.ReadSample(nullptr, 0, &t, kind), 0);
    }
}

TEST_F(MediaSourceTest, SoundTurnedOffDoesNotHoldUpPictures) {
    MediaSource source;
    ASSERT_TRUE(source.Open(PicturesAndSound()).ok());
    // Marking the sound's sink as ended means picture delivery no longer waits on it, so all 25
    // pictures arrive.
    source.audioSink()->SetEnded();
    EXPECT_EQ(ReadAll(source, StreamKind::Video).size(), 25u);
    ReadAll(source, StreamKind::Audio);  // what had come before stays readable
    int64_t t = 0;
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Audio), 0);
}

TEST_F(MediaSourceTest, StopLeavesQueuedSamplesThenEnds) {
    MediaSource source;
    ASSERT_TRUE(source.Open(PicturesAndSound()).ok());
    int64_t t = 0;
    ASSERT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Video), 1);
    source.Stop();
    // Decoding stopped: only what the picture queue held is left (its
    // limit of five was never raised, nothing waited on the sound).
    EXPECT_LE(ReadAll(source, StreamKind::Video).size(), 6u);
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Video), 0);
    ReadAll(source, StreamKind::Audio);
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Audio), 0);
    // A second Stop, and Close after Stop, must both be accepted.
    source.Stop();
    source.Close();
}

TEST_F(MediaSourceTest, StatedFrameRateIsReadFromTheType) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture("film.mkv", {"-f", "lavfi", "-i", "testsrc=s=32x32:r=24000/1001:d=0.5",
                                                 "-c:v", "mpeg4"})).ok());
    // 10,000,000 × 1001 / 24000 is 417083.3, stated as 417083; DetectFrameRate takes the rate from
    // this without reading any sample.
    EXPECT_EQ(source.videoType.video()->avgTimePerFrame, 417083);
    int32_t num = -1, den = -1;
    source.DetectFrameRate(&num, &den);
    EXPECT_EQ(num, 24000);
    EXPECT_EQ(den, 1001);
    // Nothing was read: the first picture is still the first.
    int64_t t = -1;
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Video), 1);
    EXPECT_EQ(t, 0);
}

TEST_F(MediaSourceTest, UnstatedFrameRateIsMeasuredAndTheSourceRewound) {
    MediaSource source;
    ASSERT_TRUE(source.Open(Fixture("ntsc.nut", {"-f", "lavfi", "-i", "testsrc=s=32x32:r=30000/1001:d=1.5",
                                                 "-f", "lavfi", "-i", "sine=r=8000:d=1.5", "-c:v", "libtheora",
                                                 "-c:a", "pcm_s16le"})).ok());
    // This file states no time per picture, so DetectFrameRate has to measure the rate from the
    // pictures themselves.
    ASSERT_EQ(source.videoType.video()->avgTimePerFrame, 0);
    const MediaType video = source.videoType;
    int32_t num = -1, den = -1;
    source.DetectFrameRate(&num, &den);
    EXPECT_EQ(num, 30000);
    EXPECT_EQ(den, 1001);
    EXPECT_TRUE(source.hasVideo);
    EXPECT_TRUE(source.hasAudio);
    // Measuring must leave the stated types as they were and rewind both streams, whose first
    // samples again start at 0.
    EXPECT_EQ(source.videoType, video);
    int64_t t = -1;
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Video), 1);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Audio), 1);
    EXPECT_EQ(t, 0);
}

}  // namespace

// Sound that ends long before the pictures: its end lies behind megabytes
// of picture packets. Waiting for it must read those packets ahead rather
// than decode the rest of the pictures into the queue.
TEST_F(MediaSourceTest, SoundEndingEarlyIsFoundWithoutDecodingThePicturesAhead) {
    const std::string path =
        Fixture("early-sound-end.mp4",
                {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=6,noise=alls=30:allf=t", "-f", "lavfi", "-i",
                 "sine=f=440:r=8000:d=1", "-c:v", "mpeg4", "-q:v", "4", "-c:a", "aac"});
    ASSERT_FALSE(path.empty());
    // The file must be more than three times the packet queue's byte cap, so the sound's end
    // really lies beyond what the queue holds.
    ASSERT_GT(std::filesystem::file_size(path), 3u * kPacketQueueCapBytes);  // more than the queue takes
    MediaSource source;
    ASSERT_TRUE(source.Open(path).ok());
    EXPECT_FALSE(ReadAll(source, StreamKind::Audio).empty());
    int64_t t = 0;
    EXPECT_EQ(source.ReadSample(nullptr, 0, &t, StreamKind::Audio), 0);  // the sound has ended

    // Counts the pictures already decoded into the picture sink by draining it until GetSample
    // stops returning S_OK. Six seconds at 25 a second is 150 pictures, and fewer than half may
    // have been decoded ahead.
    size_t decodedAhead = 0;
    SamplePtr picture;
    while (source.videoSink()->GetSample(&picture) == S_OK) ++decodedAhead;
    EXPECT_LT(decodedAhead, 75u) << "of 150 pictures";
    // Nothing was lost on the way.
    EXPECT_EQ(decodedAhead + ReadAll(source, StreamKind::Video).size(), 150u);
}
