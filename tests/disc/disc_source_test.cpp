// A disc's title read by the media source through one byte stream.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "disc/disc.h"
#include "source/media_source.h"
#include "source/picture_probe.h"
#include "source/track_list.h"
#include "tests/support/dvd_fixtures.h"

namespace {

using testing_support::Dvds;

// Times are ticks of 100 ns, 10,000,000 to the second, and kPicture is one picture's time at 25
// pictures a second.
constexpr double kTicks = 10'000'000.0;
constexpr double kPicture = 0.04;

// Reads the movie fixture disc and hands out its first title. A failed read is marked as a test
// failure and gives null, which callers either assert on or pass straight to Open.
std::shared_ptr<const media::DiscTitle> MovieTitle() {
    media::ResultOr<disc::Disc> read = disc::ReadDisc(Dvds().movie.string());
    EXPECT_TRUE(read.ok()) << read.result.reason;
    if (!read.ok() || read.value.titles.empty()) return nullptr;
    return std::make_shared<const media::DiscTitle>(read.value.titles[0]);
}

// The start times of a stream's samples, and where the last one ends.
struct Times {
    std::vector<int64_t> starts;
    int64_t end = 0;
};

// Reads one stream to its end. ReadSample returns the sample's size in bytes and sets its start in
// ticks, and a result of 0 or less stops the loop.
Times ReadTimes(source::MediaSource& s, source::StreamKind kind) {
    Times times;
    // 2 MiB (1 << 21 bytes) must hold any one sample.
    std::vector<uint8_t> buffer(1 << 21);
    int64_t t = 0;
    int32_t n = 0;
    while ((n = s.ReadSample(buffer.data(), static_cast<int32_t>(buffer.size()), &t, kind)) > 0) {
        times.starts.push_back(t);
        if (kind == source::StreamKind::Audio) {
            // Only sound gets an end, from its bytes over the wave format's bytes per second: 3840
            // bytes at 192,000 bytes a second add 0.02 s, or 200,000 ticks. Video leaves end at 0.
            const source::WaveFormat* wave = s.audioType.wave();
            times.end = t + static_cast<int64_t>(static_cast<double>(n) * kTicks / wave->avgBytesPerSec);
        }
    }
    return times;
}

TEST(DiscSource, TheTitlesTracksCarryTheDiscsLanguages) {
    const std::shared_ptr<const media::DiscTitle> title = MovieTitle();
    ASSERT_TRUE(title);
    // The source gives three-letter languages where the disc's own tables give two letters, and it
    // numbers the sound tracks from 1.
    const media::ResultOr<source::TrackList> tracks = source::ListTracks(Dvds().movie.string(), title);
    ASSERT_TRUE(tracks.ok()) << tracks.result.reason;
    ASSERT_EQ(tracks.value.sound.size(), 2u);
    EXPECT_EQ(tracks.value.sound[0].language, "eng");
    EXPECT_EQ(tracks.value.sound[1].language, "jpn");
    EXPECT_EQ(tracks.value.sound[1].number, 2);
    EXPECT_EQ(tracks.value.sound[1].channels, 2);
    ASSERT_EQ(tracks.value.subtitles.size(), 1u);
    EXPECT_EQ(tracks.value.subtitles[0].language, "eng");
    EXPECT_TRUE(tracks.value.subtitles[0].bitmap);
    EXPECT_TRUE(tracks.value.sidecars.empty());
}

TEST(DiscSource, JapaneseSoundIsChosenByItsLanguage) {
    source::MediaSource s;
    // With "jpn" in the choice the Japanese stream is opened, and with "eng" the English one.
    ASSERT_TRUE(s.Open(Dvds().movie.string(), {{"jpn"}, 0}, MovieTitle()).ok());
    ASSERT_NE(s.soundStream(), nullptr);
    EXPECT_EQ(s.soundStream()->language, "jpn");
    // The source is closed before the same object opens the disc again.
    s.Close();
    ASSERT_TRUE(s.Open(Dvds().movie.string(), {{"eng"}, 0}, MovieTitle()).ok());
    EXPECT_EQ(s.soundStream()->language, "eng");
}

TEST(DiscSource, TimesGoOnAcrossTheCellWhoseClockStartsAgain) {
    source::MediaSource s;
    const media::Result opened = s.Open(Dvds().movie.string(), {}, MovieTitle());
    ASSERT_TRUE(opened.ok()) << opened.reason;
    ASSERT_TRUE(s.hasVideo);
    ASSERT_TRUE(s.hasAudio);
    // The source's duration agrees with the title's tables to within one picture.
    EXPECT_NEAR(static_cast<double>(s.duration) / kTicks, testing_support::kMovieSeconds, kPicture);
    const Times pictures = ReadTimes(s, source::StreamKind::Video);
    ASSERT_GT(pictures.starts.size(), 150u);
    // Every picture a picture's time after the one before: no jump back and
    // no gap at 4 s, where the second VOB begins.
    for (size_t i = 1; i < pictures.starts.size(); ++i) {
        const double step = static_cast<double>(pictures.starts[i] - pictures.starts[i - 1]) / kTicks;
        EXPECT_NEAR(step, kPicture, 0.002) << "picture " << i;
    }
    // The last picture starts one picture before the end, counted from the title's start and not
    // from the restarted cell clock.
    const double last = static_cast<double>(pictures.starts.back()) / kTicks;  // from the start
    EXPECT_NEAR(last + kPicture, testing_support::kMovieSeconds, 2 * kPicture);
    s.Close();
    // Sound is read on the reopened source, from the start, since the video pass has already run
    // to the end.
    ASSERT_TRUE(s.Reopen().ok());
    const Times sound = ReadTimes(s, source::StreamKind::Audio);
    ASSERT_FALSE(sound.starts.empty());
    // The last sound sample's end comes within 0.1 s of the movie's length.
    EXPECT_NEAR(static_cast<double>(sound.end) / kTicks, testing_support::kMovieSeconds, 0.1);
    // Sound start times only rise, with no jump back where the cell's clock restarts.
    for (size_t i = 1; i < sound.starts.size(); ++i) EXPECT_GT(sound.starts[i], sound.starts[i - 1]) << i;
}

TEST(DiscSource, ThePicturesAreLookedAtThroughTheTitle) {
    const std::optional<source::PictureFindings> found =
        source::ProbePictures(Dvds().movie.string(), {true, true}, MovieTitle());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size.width, 352);
    EXPECT_EQ(found->size.height, 288);
    EXPECT_GE(found->borderSamples, 5);
}

TEST(DiscSource, AnEncryptedTitleFailsToOpen) {
    media::ResultOr<disc::Disc> read = disc::ReadDisc(Dvds().encrypted.string());
    // Reading the encrypted disc's tables succeeds, so the refusal below comes from Open itself,
    // with this reason text.
    ASSERT_TRUE(read.ok());
    source::MediaSource s;
    const media::Result opened = s.Open(Dvds().encrypted.string(), {},
                                        std::make_shared<const media::DiscTitle>(read.value.titles[0]));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.reason, "the disc is encrypted and cannot be read");
}

}  // namespace
