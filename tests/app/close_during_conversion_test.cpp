// Closing the window, or ending the program by a signal, while the worker
// really converts: the file being written is finished as a playable movie
// before the window goes, and the rows not yet converted keep their input
// untouched. The program's own close question, left open until the batch
// ends, goes away before the batch's end shows anything.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <signal.h>
#include <unistd.h>

#include "app/commands.h"
#include "app/desktop_services.h"
#include "app/file_list_model.h"
#include "app/status_line.h"
#include "app/stop_signals.h"
#include "tests/app/live_input.h"
#include "tests/app/window_fixture.h"
#include "tests/support/engine_ref.h"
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

// The desktop's close question, with a way to end the batch while it is
// open; "Next step" notes whether the question was still on screen then.
class AskingForReal : public FakePrompts {
public:
    bool ConfirmCloseDuringConversion(QWidget* parent) override {
        log.push_back("confirm-close");
        QTimer::singleShot(0, [this] { whileAskingToClose(); });
        return desktop.ConfirmCloseDuringConversion(parent);
    }
    void WithdrawCloseQuestion() override { desktop.WithdrawCloseQuestion(); }
    std::optional<app::NextStepChoice> AskNextStep(QWidget* parent, const std::vector<app::DeviceDrive>& drives,
                                                   int pspDrive, const std::string& pspDrivePath) override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                questionUnderNextStep = true;
                box->done(QMessageBox::No);  // the test goes on
            }
        return FakePrompts::AskNextStep(parent, drives, pspDrive, pspDrivePath);
    }

    app::DesktopPrompts desktop{settings::IpodProfile(), app::HelpPages{"/nowhere"}};
    bool questionUnderNextStep = false;
};

TEST(CloseQuestion, GoesAwayWhenTheBatchEndsBeforeItIsAnswered) {
    FakeEngine engine;
    AskingForReal prompts;
    FakeActions actions;
    app::MainWindow::Parts parts;
    parts.settings = settings::DefaultSettings(settings::IpodProfile());
    parts.settings.outputFolder = "/out/";
    parts.makeEngine = testing_support::LanesOf(engine);
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.screen = QRect(0, 0, 1024, 768);
    app::MainWindow window(settings::IpodProfile(), std::move(parts));
    window.show();
    window.Model()->AddFiles({"/in/a.avi"});
    window.Execute(app::ID_CONVERT_START);
    prompts.whileAskingToClose = [&] { EXPECT_TRUE(engine.Report(100)); };

    window.Execute(app::SC_CLOSE);
    EXPECT_FALSE(prompts.questionUnderNextStep);
    EXPECT_THAT(prompts.log, ::testing::ElementsAre("confirm-close", "next-step"));
    // Nothing was left to stop: the window stays, and closes when asked again.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Status()->Text().toStdString(), "1 converted, 0 failed.");
    window.Execute(app::SC_CLOSE);
    EXPECT_FALSE(window.isVisible());
    EXPECT_THAT(prompts.log, ::testing::ElementsAre("confirm-close", "next-step"));
}

}  // namespace
}  // namespace app_test
