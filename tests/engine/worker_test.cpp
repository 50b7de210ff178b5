// The conversion worker on a real input: two passes, and a stop in either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "convert/conversion_worker.h"
#include "convert/progress_sink.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace engine;
using testing_support::DecodesCleanly;

namespace {

class WorkerRunTest : public ::testing::Test {
protected:
    static inline testing_support::TempDir* dir = nullptr;
    static inline fs::path input;

    static void SetUpTestSuite() {
        dir = new testing_support::TempDir;
        input = *dir / "clip.avi";
        testing_support::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi",
                                    "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg4",
                                    "-c:a", "pcm_s16le", "-shortest"},
                                   input);
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        // The statistics of two passes go to the temporary folder: this one.
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        setenv("TMPDIR", temp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (oldTmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp_.c_str(), 1);
    }

    // Converts `input` into `output` with two passes, as MPEG-4 unless
    // `format` says otherwise; `onDetail` sees every progress call and may
    // ask for a stop. Returns how the file ended, which it said once.
    Outcome Convert(const fs::path& output, const testing_support::OnDetail& onDetail, int32_t format = 1,
                    int32_t encoderThreads = 0) {
        settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
        s.format = format;
        s.multipass = 1;
        WorkerEngine engine(settings::DeviceKind::Ipod, encoderThreads);
        const std::vector<testing_support::FileEnd> ends = testing_support::ConvertOne(
            engine, input.string(), output.string(), settings::MakeJobParams(s, settings::IpodProfile()),
            [&](ProgressSink& sink, const ProgressDetail& d) {
                passesSeen.insert(d.passesLeft);
                if (onDetail) onDetail(sink, d);
            });
        EXPECT_EQ(ends.size(), 1u) << "one finish notification per file";
        return ends.empty() ? Outcome::Failed : ends.front().outcome;
    }

    // No statistics folder (the run's own, with the statistics file in it)
    // is left behind.
    bool NoStatistics() const {
        for (const auto& e : fs::directory_iterator(temp_.path()))
            if (e.path().filename().string().rfind("pelicast-passes-", 0) == 0) return false;
        return true;
    }

    // Pictures in the H.264 statistics file of the first pass: a line each,
    // after the line of options.
    int StatisticsPictures() const {
        for (const auto& e : fs::directory_iterator(temp_.path())) {
            if (e.path().filename().string().rfind("pelicast-passes-", 0) != 0) continue;
            const std::string text = testing_support::ReadFile(e.path() / "statistics");
            return static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
        }
        return -1;
    }

    std::set<int32_t> passesSeen;

private:
    testing_support::TempDir temp_;
    std::string oldTmp_;
};

double VideoSeconds(const fs::path& file) {
    std::string out;
    testing_support::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=duration", "-of", "csv=p=0", file.string()},
                                &out);
    return std::atof(out.c_str());
}

}  // namespace

TEST_F(WorkerRunTest, TwoPassesWriteOnlyInTheSecondAndRemoveTheirStatistics) {
    testing_support::TempDir out;
    bool outputDuringFirstPass = false;
    bool statisticsDuringSecondPass = false;
    const fs::path mp4 = out / "clip.mp4";
    EXPECT_EQ(Convert(mp4, [&](ProgressSink&, const ProgressDetail& d) {
                  if (d.passesLeft == 2 && fs::exists(mp4)) outputDuringFirstPass = true;
                  if (d.passesLeft == 1 && !NoStatistics()) statisticsDuringSecondPass = true;
              }),
              Outcome::Completed);
    EXPECT_EQ(passesSeen, (std::set<int32_t>{1, 2}));
    EXPECT_FALSE(outputDuringFirstPass);
    EXPECT_TRUE(statisticsDuringSecondPass);
    EXPECT_TRUE(DecodesCleanly(mp4));
    EXPECT_NEAR(VideoSeconds(mp4), 2.0, 0.041);
    EXPECT_TRUE(NoStatistics());
}

TEST_F(WorkerRunTest, AStopInTheFirstPassLeavesNoOutput) {
    testing_support::TempDir out;
    EXPECT_EQ(Convert(out / "clip.mp4", [](ProgressSink& sink, const ProgressDetail& d) {
                  if (d.passesLeft == 2 && d.percent >= 20) sink.RequestCancel();
              }),
              Outcome::Canceled);
    EXPECT_EQ(passesSeen, std::set<int32_t>{2});
    EXPECT_FALSE(fs::exists(out / "clip.mp4"));
    EXPECT_TRUE(NoStatistics());
}

TEST_F(WorkerRunTest, AStopInTheFinalPassLeavesAShorterPlayableFile) {
    testing_support::TempDir out;
    EXPECT_EQ(Convert(out / "clip.mp4", [](ProgressSink& sink, const ProgressDetail& d) {
                  if (d.passesLeft == 1 && d.percent >= 40) sink.RequestCancel();
              }),
              Outcome::Canceled);
    const fs::path mp4 = out / "clip.mp4";
    ASSERT_TRUE(fs::exists(mp4));
    EXPECT_TRUE(DecodesCleanly(mp4));
    const double seconds = VideoSeconds(mp4);
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 1.5);
    EXPECT_TRUE(NoStatistics());
}

// Four frame threads hand each frame out three pictures late: what they
// still hold at the end belongs to the pass, to the first pass's statistics
// and to a stopped file as much as to a finished one.
TEST_F(WorkerRunTest, EncoderThreadsGiveUpEveryPictureTheyHold) {
    constexpr int32_t kH264 = 0;
    testing_support::TempDir out;
    int statisticsPictures = -1;
    EXPECT_EQ(Convert(out / "whole.mp4",
                      [&](ProgressSink&, const ProgressDetail& d) {
                          if (d.passesLeft == 1 && statisticsPictures < 0) statisticsPictures = StatisticsPictures();
                      },
                      kH264, 4),
              Outcome::Completed);
    EXPECT_EQ(statisticsPictures, 50);
    EXPECT_TRUE(DecodesCleanly(out / "whole.mp4"));
    EXPECT_NEAR(VideoSeconds(out / "whole.mp4"), 2.0, 0.041);

    uint32_t framesAtStop = 0;
    EXPECT_EQ(Convert(out / "stopped.mp4",
                      [&](ProgressSink& sink, const ProgressDetail& d) {
                          if (d.passesLeft != 1 || d.percent < 40 || framesAtStop > 0) return;
                          framesAtStop = d.framesOut;
                          sink.RequestCancel();
                      },
                      kH264, 4),
              Outcome::Canceled);
    ASSERT_GT(framesAtStop, 10u);
    EXPECT_TRUE(DecodesCleanly(out / "stopped.mp4"));
    EXPECT_NEAR(VideoSeconds(out / "stopped.mp4"), framesAtStop * 0.04, 0.02);
}
