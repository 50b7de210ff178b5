// Closing the window, or ending the program by a signal, while the worker
// really converts: the file being written is finished as a playable movie
// before the window goes, and the rows not yet converted keep their input
// untouched.
#include <QApplication>
#include <signal.h>
#include <unistd.h>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/status_line.h"
#include "app/stop_signals.h"
#include "tests/app/live_input.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace app_test {
namespace {

struct CloseCase {
    const char* name;
    int signalNumber;  // 0: the window's Close, answered with "Yes"
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) { return out << c.name; }

class CloseDuringConversion : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseDuringConversion, TheFileBeingWrittenIsFinishedAndTheRestIsUntouched) {
    const CloseCase& c = GetParam();
    testing_support::TempDir dir;
    const fs::path live = dir / "live.ts";
    ASSERT_TRUE(MakeRecording(live));
    const fs::path next = dir / "next.avi";
    ASSERT_TRUE(testing_support::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                                            "mpeg4"},
                                           next));
    const std::string nextBytes = testing_support::ReadFile(next);

    ConvertingWindow converting(dir.path());
    FakePrompts& prompts = converting.prompts;
    FakeActions& actions = converting.actions;
    std::unique_ptr<app::MainWindow>& window = converting.window;
    prompts.confirmClose = true;
    app::StopSignals stopSignals([&] { window->CloseForStop(); });
    ASSERT_TRUE(stopSignals.watching());
    window->Model()->AddFiles({live.string(), next.string()});

    window->Execute(app::ID_CONVERT_START);
    // The status line shows a percentage once the file has run a second.
    ASSERT_TRUE(RunEventsUntil([&] { return window->Status()->Text().contains('%'); }))
        << window->Status()->Text().toStdString();
    ASSERT_TRUE(window->Batch().busy());

    if (c.signalNumber == 0) {
        window->Execute(app::SC_CLOSE);
        EXPECT_EQ(prompts.log, std::vector<std::string>{"confirm-close"});
    } else {
        ::kill(::getpid(), c.signalNumber);
    }
    ASSERT_TRUE(RunEventsUntil([&] { return !window->isVisible(); })) << "the window never closed";

    std::vector<std::string> statuses;
    for (const auto& row : window->Batch().rows()) statuses.emplace_back(engine::StatusText(row.status));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Canceled", "Canceled"}));
    window.reset();

    const fs::path part = dir / "out" / "live.mp4";
    std::string messages;
    int rc = testing_support::RunProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", part.string(), "-f", "null", "-"}, &messages);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(messages, "");
    std::string seconds;
    testing_support::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=duration", "-of", "csv=p=0", part.string()},
                                &seconds);
    EXPECT_GT(std::atof(seconds.c_str()), 0.5) << seconds;  // a second had gone by
    EXPECT_LT(std::atof(seconds.c_str()), 6.0) << seconds;
    EXPECT_FALSE(fs::exists(dir / "out" / "next.mp4"));
    EXPECT_EQ(testing_support::ReadFile(next), nextBytes);
    EXPECT_THAT(actions.log, ::testing::IsEmpty());
    if (c.signalNumber != 0) {
        EXPECT_THAT(prompts.log, ::testing::IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringConversion,
                         ::testing::Values(CloseCase{"CloseButtonAnsweredYes", 0},
                                           CloseCase{"TerminateSignal", SIGTERM},
                                           CloseCase{"InterruptSignal", SIGINT},
                                           CloseCase{"HangUpSignal", SIGHUP}),
                         [](const ::testing::TestParamInfo<CloseCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace app_test
