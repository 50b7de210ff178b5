/*
 * Tests ProgressSink, which sits between a conversion worker and the window. It turns percent
 * calls into status lines shown at most once a second, reports completion, failure and cancel
 * through its finish hook, and forwards each progress call's detail. It can also hold a paused
 * worker inside its progress call. The clock is injected, so the tests advance time by hand.
 * SetRow fixes the zero-based row index, the row count and the file name used in texts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "convert/progress_sink.h"

using namespace engine;
using std::chrono::milliseconds;

TEST(StatusTexts, ExactWording) {
    // The row index is shown plus one, and the name is inserted as it is, so a % inside it is not
    // treated specially.
    EXPECT_EQ(ProgressText(1, 5, "clip.avi", 42), "(2/5)  clip.avi  42%");
    EXPECT_EQ(ProgressText(1, 5, "clip.avi", -1), "(2/5)  clip.avi  -1%");
    EXPECT_EQ(OpeningText(0, 3, "a b.mkv"), "(1/3) a b.mkv Opening...");
    EXPECT_EQ(StartFailedText(2, 3, "x.mp4"), "(3/3) x.mp4 Conversion failed.");
    EXPECT_EQ(ProgressText(0, 1, "100%.avi", 7), "(1/1)  100%.avi  7%");
}

struct SinkFixture : ::testing::Test {
    // The injected clock returns this member, so tests move time by adding to it.
    milliseconds now{5000};
    std::vector<std::string> texts;
    std::vector<std::pair<Outcome, int32_t>> finishes;
    // The hooks are, in order, status text, finish (outcome, value, reason) and detail; null means
    // not wanted.
    ProgressSink sink{ProgressSink::Hooks{
                          [this](const std::string& t) { texts.push_back(t); },
                          [this](Outcome c, int32_t v, const std::string&) { finishes.emplace_back(c, v); },
                          nullptr},
                      [this] { return now; }};
    void SetUp() override { sink.SetRow(1, 5, "clip.avi"); }
};

TEST_F(SinkFixture, RefreshesAtMostOnceASecondAndAlwaysAt100) {
    EXPECT_TRUE(sink.OnProgress(1, 1));  // first call only starts the clock
    EXPECT_TRUE(texts.empty());
    now += milliseconds(1000);
    sink.OnProgress(4, 1);  // exactly 1000 ms: not more than a second
    EXPECT_TRUE(texts.empty());
    now += milliseconds(1);
    // 1001 ms after the first call passes the more-than-a-second test, and the text shows the
    // latest percent, 5.
    sink.OnProgress(5, 1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.back(), "(2/5)  clip.avi  5%");
    now += milliseconds(300);
    sink.OnProgress(6, 1);
    now += milliseconds(300);
    // Calls within a second of the last shown text stay quiet even as the percent rises.
    sink.OnProgress(7, 1);
    EXPECT_EQ(texts.size(), 1u);
    // 100 is shown whatever the interval and also posts Completed with value 0.
    sink.OnProgress(100, 1);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "(2/5)  clip.avi  100%");
    EXPECT_EQ(finishes, (std::vector<std::pair<Outcome, int32_t>>{{Outcome::Completed, 0}}));
}

TEST_F(SinkFixture, FailureAfterASecondShowsMinusOne) {
    sink.OnProgress(3, 1);
    now += milliseconds(1500);
    sink.SetRowCount(5);
    // -1 means failure: it is shown at once as -1% and posted as Failed with value -1.
    sink.OnProgress(-1, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.back(), "(2/5)  clip.avi  -1%");
    EXPECT_EQ(finishes, (std::vector<std::pair<Outcome, int32_t>>{{Outcome::Failed, -1}}));
}

TEST(SinkFailure, CarriesItsReasonAndShowsMinusOneOnlyWhereWanted) {
    for (bool shown : {true, false}) {
        milliseconds now{5000};
        std::vector<std::string> texts;
        std::vector<std::string> reasons;
        ProgressSink sink({[&](const std::string& t) { texts.push_back(t); },
                           [&](Outcome code, int32_t, const std::string& reason) {
                               EXPECT_EQ(code, Outcome::Failed);
                               reasons.push_back(reason);
                           },
                           nullptr},
                          [&] { return now; });
        sink.SetRow(0, 1, "clip.avi");
        // This choice decides only whether OnFailure shows a -1% line; the reason reaches the
        // finish hook either way.
        sink.ShowFailurePercent(shown);
        sink.OnProgress(3, 2);
        now += milliseconds(5000);  // a second pass that cannot start
        // Five seconds exceed the interval, so a line would be due if failure percents are shown.
        sink.OnFailure("the input could not be opened again", 1);
        EXPECT_EQ(reasons, std::vector<std::string>{"the input could not be opened again"});
        EXPECT_EQ(texts, shown ? std::vector<std::string>{"(1/1)  clip.avi  -1%"} : std::vector<std::string>{});
    }
}

TEST_F(SinkFixture, StopAnswersFalseAndPostsCanceledOnce) {
    EXPECT_TRUE(sink.OnProgress(10, 2));
    EXPECT_TRUE(finishes.empty());
    // After a cancel the next progress call answers false and posts Canceled. ClearCancel lets
    // progress answer true again without posting a second finish.
    sink.RequestCancel();
    EXPECT_FALSE(sink.OnProgress(11, 2));
    EXPECT_EQ(finishes, (std::vector<std::pair<Outcome, int32_t>>{{Outcome::Canceled, 0}}));
    sink.ClearCancel();
    EXPECT_TRUE(sink.OnProgress(12, 1));
    EXPECT_EQ(finishes.size(), 1u);
}

TEST_F(SinkFixture, StopDoesNotChangeCompletionOrFailure) {
    sink.RequestCancel();
    // A pending cancel does not turn 100 or -1 into Canceled; each still posts its own outcome.
    sink.OnProgress(100, 1);
    sink.OnProgress(-1, 1);
    EXPECT_EQ(finishes, (std::vector<std::pair<Outcome, int32_t>>{{Outcome::Completed, 0},
                                                                   {Outcome::Failed, -1}}));
}

TEST(SinkDetail, DetailFollowsEveryProgressCall) {
    std::vector<ProgressDetail> seen;
    // No clock is passed here; only the detail hook is set.
    ProgressSink sink({nullptr, nullptr, [&](const ProgressDetail& d) { seen.push_back(d); }});
    // NoteDetail stores ticks and frame count, and the next progress call forwards them together
    // with its own percent.
    sink.NoteDetail(20'000'000, 100'000'000, 50);
    sink.OnProgress(20, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].percent, 20);
    EXPECT_EQ(seen[0].reachedTicks, 20'000'000);
    EXPECT_EQ(seen[0].durationTicks, 100'000'000);
    EXPECT_EQ(seen[0].framesOut, 50u);
}

// Paused, the worker waits inside its progress call until resumed or
// stopped; completion and failure calls never wait.
TEST(SinkPause, TheWorkerWaitsInItsProgressCallUntilResumedOrStopped) {
    struct Case {
        const char* name;
        bool stop;  // lifted by a stop instead of a resume
        bool answer;
    } cases[] = {{"resume", false, true}, {"stop", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Outcome> finishes;
        ProgressSink sink(
            {nullptr, [&](Outcome code, int32_t, const std::string&) { finishes.push_back(code); }, nullptr});
        sink.SetPaused(true);
        EXPECT_TRUE(sink.Paused());
        std::atomic<bool> returned{false};
        bool answer = !c.answer;
        // The progress call runs on its own thread because, while paused, it blocks until it is
        // released.
        std::thread worker([&] {
            answer = sink.OnProgress(30, 1);
            returned.store(true);
        });
        // Holding is polled with a 60 s limit so that a worker that never blocks fails the test
        // instead of hanging it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!sink.Holding() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        ASSERT_TRUE(sink.Holding()) << "the worker never waited";
        EXPECT_FALSE(returned.load());
        if (c.stop)
            sink.RequestCancel();  // as a signal handler does: no wake-up call
        else
            sink.SetPaused(false);
        worker.join();
        EXPECT_FALSE(sink.Holding());
        EXPECT_EQ(answer, c.answer);
        // Resuming posts no finish, while a stop posts Canceled from the released call.
        EXPECT_EQ(finishes, c.stop ? std::vector<Outcome>{Outcome::Canceled} : std::vector<Outcome>{});
    }
    // The file's end is never held back.
    ProgressSink sink({nullptr, nullptr, nullptr});
    sink.SetPaused(true);
    // 100 and -1 return at once even while paused, so a file's end is never held.
    sink.OnProgress(100, 1);
    sink.OnProgress(-1, 1);
    EXPECT_FALSE(sink.Holding());
}
