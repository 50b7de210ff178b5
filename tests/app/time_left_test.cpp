// The whole batch's time left at the right of the status line: nothing in
// the first seconds, then the estimate; "Paused" while paused, and the pause
// not counted.
#include "app/status_line.h"
#include "app/time_left_display.h"
#include "tests/app/window_fixture.h"
#include "tests/support/engine_ref.h"
#include "tests/support/test_support.h"

namespace app_test {
namespace {

TEST(TimeLeftDisplay, ShowsTheEstimateAndLeavesPausesOut) {
    testing_support::TempDir dir;
    FakeEngine engine;
    engine::BatchRunner batch(settings::IpodProfile(), testing_support::LanesOf(engine), {});
    // Three inputs of the same size; only the running one's duration is
    // known (from its reports), the others weigh their bytes.
    for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
        testing_support::WriteFile(dir / name, std::string(1000, 'x'));
        batch.AddFile((dir / name).string());
    }
    app::StatusLine line(Qt::white);
    double now = 100;
    app::TimeLeftDisplay display(batch, line, [&] { return now; });
    batch.Start();
    display.BatchStarted();
    EXPECT_EQ(line.RightText(), "");

    engine::ProgressDetail d;
    d.passesLeft = 1;
    d.durationTicks = 600'000'000;  // 60 s
    d.reachedTicks = 30'000'000;    // 3 s of it, after 4 s
    now = 104;
    display.Offer(0, d);
    display.Refresh();
    EXPECT_EQ(line.RightText(), "");  // too early to tell
    d.reachedTicks = 60'000'000;    // 6 s of it after 10 s: 0.6 s a second
    now = 110;
    display.Offer(0, d);
    display.Refresh();
    // Left: 54 s of this file and 60 s of each other: 174 s / 0.6 = 290 s.
    EXPECT_EQ(line.RightText(), "about 5 min left");
    // A file's last report, offered as it ended, is not taken for the next.
    d.reachedTicks = 590'000'000;
    display.Offer(0, d);
    display.ForgetOffered(0);
    display.Refresh();
    EXPECT_EQ(line.RightText(), "about 5 min left");

    batch.SetPaused(true);
    display.Refresh();
    EXPECT_EQ(line.RightText(), "Paused");
    now = 400;
    display.Refresh();
    batch.SetPaused(false);
    display.Refresh();
    EXPECT_EQ(line.RightText(), "about 5 min left");  // the pause did not count

    batch.Cancel();
    engine.Report(7);
    batch.OnJobFinished(0, engine::Outcome::Canceled);
    display.BatchEnded();
    EXPECT_EQ(line.RightText(), "");
}

}  // namespace
}  // namespace app_test
