// The whole batch's time left: what the files weigh, how fast the work went
// so far, pauses left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "batch/batch_time_keeper.h"
#include "batch/batch_time_left.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

struct EstimateCase {
    const char* name;
    BatchWork work;
    std::optional<double> secondsLeft;
};

std::ostream& operator<<(std::ostream& out, const EstimateCase& c) { return out << c.name; }

BatchFileWork File(uint64_t bytes, std::optional<double> seconds, int32_t passes, double done) {
    return BatchFileWork{bytes, seconds, passes, done};
}

class Estimate : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(Estimate, SecondsLeft) {
    const EstimateCase& c = GetParam();
    const std::optional<double> got = BatchSecondsLeft(c.work);
    ASSERT_EQ(got.has_value(), c.secondsLeft.has_value()) << (got ? *got : -1);
    if (got) {
        EXPECT_NEAR(*got, *c.secondsLeft, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Estimate,
    ::testing::Values(
        // 60 + 20 s of media done in 40 s: 2 media seconds a second.
        EstimateCase{"DurationsKnown",
                     {{File(0, 60, 1, 1), File(0, 40, 1, 0.5), File(0, 100, 1, 0)}, 40},
                     (20 + 100) / 2.0},
        EstimateCase{"TooEarlyToTell", {{File(0, 60, 1, 0.1)}, 4.9}, std::nullopt},
        EstimateCase{"NothingDoneYet", {{File(0, 60, 1, 0)}, 10}, std::nullopt},
        // Two passes weigh twice: half of the first pass of 60 s done in 10 s.
        EstimateCase{"TwoPasses", {{File(0, 60, 2, 0.5), File(0, 30, 2, 0)}, 10},
                     (90 + 60) * 10 / 30.0},
        // A file without a duration weighs its bytes at the others' 1 s per 1000 bytes.
        EstimateCase{"BytesWhereTheDurationIsUnknown",
                     {{File(50'000, 50, 1, 1), File(20'000, std::nullopt, 1, 0)}, 25},
                     20 * 25 / 50.0},
        // No durations at all: bytes throughout.
        EstimateCase{"BytesOnly", {{File(1000, std::nullopt, 1, 1), File(3000, std::nullopt, 1, 0)}, 8},
                     3000 * 8 / 1000.0},
        // Unknown weight ahead and nothing to tell bytes from seconds by.
        EstimateCase{"UnknownWeightAhead",
                     {{File(0, 50, 1, 0.5), File(0, std::nullopt, 1, 0)}, 10},
                     std::nullopt},
        // Files converting side by side add their work.
        EstimateCase{"SideBySide",
                     {{File(0, 100, 1, 0.5), File(0, 100, 1, 0.5), File(0, 100, 1, 0)}, 20},
                     200 * 20 / 100.0}),
    [](const ::testing::TestParamInfo<EstimateCase>& p) { return std::string(p.param.name); });

TEST(Estimate, PassesDoneFromTheLatestReport) {
    ProgressDetail d;
    d.passesLeft = 2;
    d.reachedTicks = 25'000'000;
    d.durationTicks = 100'000'000;
    EXPECT_DOUBLE_EQ(PassesDone(d, 2), 0.25);
    d.passesLeft = 1;
    EXPECT_DOUBLE_EQ(PassesDone(d, 2), 1.25);
    d.durationTicks = 0;  // no duration: the percentage
    d.percent = 40;
    EXPECT_DOUBLE_EQ(PassesDone(d, 1), 0.4);
}

TEST(Estimate, Wording) {
    EXPECT_EQ(TimeLeftText(5), "less than a minute left");
    EXPECT_EQ(TimeLeftText(59.4), "less than a minute left");
    EXPECT_EQ(TimeLeftText(12 * 60 + 10), "about 12 min left");
    EXPECT_EQ(TimeLeftText(3600), "about 1 h left");
    EXPECT_EQ(TimeLeftText(3600 + 5 * 60), "about 1 h 5 min left");
}

std::vector<FileListEntry> Rows(std::initializer_list<const char*> statuses) {
    std::vector<FileListEntry> rows;
    for (const char* status : statuses) {
        FileListEntry row;
        row.status = *RowStatusOf(status);
        rows.push_back(row);
    }
    return rows;
}

ProgressDetail Reached(double seconds, double of, int32_t passesLeft = 1) {
    ProgressDetail d;
    d.passesLeft = passesLeft;
    d.reachedTicks = static_cast<int64_t>(seconds * 1e7);
    d.durationTicks = static_cast<int64_t>(of * 1e7);
    return d;
}

TEST(Keeper, PausesAreNotConvertingTime) {
    BatchTimeKeeper keeper;
    keeper.Start(100);
    keeper.Pause(104);
    EXPECT_TRUE(keeper.paused());
    EXPECT_DOUBLE_EQ(keeper.ActiveSeconds(500), 4);  // stands still while paused
    keeper.Resume(600);
    EXPECT_FALSE(keeper.paused());
    EXPECT_DOUBLE_EQ(keeper.ActiveSeconds(606), 10);

    // 20 s of the first of two 60 s files in 10 s of converting.
    keeper.Report(0, Reached(20, 60), 606);
    const std::vector<FileListEntry> rows = Rows({"", ""});
    const auto weight = [](size_t) { return InputWeight{0, 60.0}; };
    ASSERT_TRUE(keeper.SecondsLeft(rows, 0, 1, weight, 606));
    EXPECT_NEAR(*keeper.SecondsLeft(rows, 0, 1, weight, 606), 100 / 2.0, 1e-9);
}

TEST(Keeper, RowsBeforeTheRunningOneCountWhenTheyCompleted) {
    BatchTimeKeeper keeper;
    keeper.Start(0);
    // Row 0 ran two passes of 30 s (its reports tell); its weight said 99 s.
    keeper.Report(0, Reached(10, 30, 2), 5);
    keeper.Report(0, Reached(30, 30, 1), 10);
    keeper.Report(2, Reached(15, 30, 1), 25);
    const std::vector<FileListEntry> rows = Rows({"Completed", "Failed", "", ""});
    const auto weight = [](size_t row) { return InputWeight{0, row == 0 ? 99.0 : 30.0}; };
    // Done: row 0's two passes of 30 s (its first counting as the final's
    // share, nothing having told another yet) and 15 s of row 2 in 25 s;
    // left: 15 s of row 2 and one pass of row 3; the failed row weighs
    // nothing.
    const double row0 = 30 * (kFirstPassCostPrior + 1);
    const std::optional<double> left = keeper.SecondsLeft(rows, 2, 1, weight, 25);
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, (15 + 30) * 25 / (row0 + 15), 1e-9);

    keeper.Start(100);  // a new batch forgets the last one
    EXPECT_EQ(keeper.SecondsLeft(rows, 0, 1, weight, 120), std::nullopt);
}

TEST(Keeper, FilesRunningSideBySideAddTheirWork) {
    BatchTimeKeeper keeper;
    keeper.Start(0);
    keeper.Report(0, Reached(30, 30), 22);
    keeper.Report(1, Reached(15, 30), 22);
    keeper.Report(3, Reached(10, 30), 22);
    const std::vector<FileListEntry> rows = Rows({"Completed", "", "Failed", "", ""});
    const std::vector<RowStage> stages = StagesOf(rows, {1, 3});
    EXPECT_EQ(stages, (std::vector<RowStage>{RowStage::Done, RowStage::Running, RowStage::Out, RowStage::Running,
                                             RowStage::Waiting}));
    const auto weight = [](size_t) { return InputWeight{0, 30.0}; };
    // Done: row 0, half of row 1 and a third of row 3 (55 s) in 22 s; left:
    // the rest of rows 1 and 3 and all of row 4 (65 s).
    const std::optional<double> left = keeper.SecondsLeft(stages, 1, weight, 22);
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, 65 * 22 / 55.0, 1e-9);
}

// Two-pass files converted one after another, with the pace of a real run:
// each file's first pass takes `firstPass` of its final pass's 100 s, over
// 60 s of media; a report every second. The estimate at each report, and the
// true time left then.
struct TwoPassRun {
    std::vector<double> estimates, truth;
    double firstPassCost = 0;  // as the keeper had learnt it at the end
};

TwoPassRun RunTwoPassFiles(size_t files, int firstPassSeconds) {
    constexpr int kFinalSeconds = 100;
    constexpr double kMedia = 60;
    BatchTimeKeeper keeper;
    keeper.Start(0);
    std::vector<FileListEntry> rows(files);
    const auto weight = [](size_t) { return InputWeight{0, kMedia}; };
    const double total = static_cast<double>(files * (firstPassSeconds + kFinalSeconds));
    TwoPassRun run;
    double now = 0;
    for (size_t row = 0; row < files; ++row) {
        for (int pass = 0; pass < 2; ++pass) {
            const int seconds = pass == 0 ? firstPassSeconds : kFinalSeconds;
            for (int t = 1; t <= seconds; ++t) {
                now += 1;
                keeper.Report(row, Reached(kMedia * t / seconds, kMedia, 2 - pass), now);
                if (const std::optional<double> left = keeper.SecondsLeft(rows, row, 2, weight, now)) {
                    run.estimates.push_back(*left);
                    run.truth.push_back(total - now);
                }
            }
        }
        rows[row].status = RowStatus::Completed;
    }
    run.firstPassCost = keeper.FirstPassCost();
    return run;
}

// The first rise of the estimate from one report to the next, if any.
std::optional<size_t> FirstRise(const std::vector<double>& estimates) {
    for (size_t i = 1; i < estimates.size(); ++i)
        if (estimates[i] > estimates[i - 1] + 1e-9) return i;
    return std::nullopt;
}

TEST(Keeper, TheEstimateDoesNotRiseWhenTheFinalPassBegins) {
    EXPECT_DOUBLE_EQ(BatchTimeKeeper{}.FirstPassCost(), kFirstPassCostPrior);
    // An ordinary H.264 file: the first pass runs at three times the pace of
    // the final one.
    const TwoPassRun run = RunTwoPassFiles(1, 33);
    ASSERT_FALSE(run.estimates.empty());
    const std::optional<size_t> rise = FirstRise(run.estimates);
    EXPECT_FALSE(rise) << "rises at " << *rise << " s: " << run.estimates[*rise - 1] << " -> "
                       << run.estimates[*rise];
    // Once the final pass has shown its pace, the figure is the truth.
    EXPECT_NEAR(run.firstPassCost, 0.33, 1e-9);
    EXPECT_NEAR(run.estimates.back(), run.truth.back(), 1e-6);
}

TEST(Keeper, LaterFilesGoByThePaceTheFirstShowed) {
    // First passes nearly as slow as the final ones (a large source to
    // decode): the first file's estimate starts too long and falls; the
    // second file's is right from its start.
    const TwoPassRun run = RunTwoPassFiles(2, 80);
    EXPECT_FALSE(FirstRise(run.estimates));
    EXPECT_NEAR(run.firstPassCost, 0.8, 1e-9);
    EXPECT_GT(run.estimates.front(), run.truth.front() + 60);
    const size_t secondFile = run.truth.size() - 180;
    for (size_t i = secondFile; i < run.truth.size(); ++i)
        EXPECT_NEAR(run.estimates[i], run.truth[i], 1e-6) << i;
}

TEST(InputWeights, SizeAndStatedDurationOfRegularFilesOnly) {
    testing_support::TempDir dir;
    ASSERT_TRUE(testing_support::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3", "-c:v", "mpeg4"}, dir / "a.avi"));
    const InputWeight a = WeighInput((dir / "a.avi").string(), true);
    EXPECT_EQ(a.bytes, std::filesystem::file_size(dir / "a.avi"));
    ASSERT_TRUE(a.seconds);
    EXPECT_NEAR(*a.seconds, 3.0, 0.2);
    EXPECT_EQ(WeighInput((dir / "a.avi").string(), false).seconds, std::nullopt);
    // A pipe is the conversion's to read: it is not opened.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const InputWeight pipe = WeighInput((dir / "pipe").string(), true);
    EXPECT_EQ(pipe.bytes, 0u);
    EXPECT_EQ(pipe.seconds, std::nullopt);
    EXPECT_EQ(WeighInput((dir / "missing.avi").string(), true).bytes, 0u);
}

}  // namespace
