// Closing the window, or ending the program by a signal, while the worker
// really converts: the file being written is finished as a playable movie
// before the window goes, and the rows not yet converted keep their input
// untouched.
#include <QApplication>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/status_line.h"
#include "app/stop_signals.h"
#include "engine/conversion_worker.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace app_test {
namespace {

// Far longer than the few seconds this takes even under the sanitizers:
// reaching it fails the test instead of stalling it.
constexpr std::chrono::seconds kHangGuard{90};

// Lets the window's queued calls run until `done` holds; false at the guard.
template <typename Done>
bool RunEventsUntil(Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The real worker, with every report handed on to the window's sink a
// little later: the conversion lasts long enough for the test to act while
// it runs.
class UnhurriedEngine : public engine::ConversionEngine {
public:
    explicit UnhurriedEngine(int32_t deviceMode) : real_(deviceMode) {}
    int32_t OpenInput(const std::string& input, std::string* reason) override {
        return real_.OpenInput(input, reason);
    }
    int32_t Start(const std::string& output, const settings::JobParams& params, engine::ProgressSink& sink) override {
        window_ = &sink;
        own_.ClearCancel();
        return real_.Start(output, params, own_);
    }
    bool MoveOutput(const std::string& output) override { return real_.MoveOutput(output); }
    void End() override { real_.End(); }

private:
    engine::WorkerEngine real_;
    engine::ProgressSink* window_ = nullptr;
    engine::ProgressSink own_{{nullptr,
                               [this](int32_t code, int32_t, const std::string& reason) {
                                   // A stop has been answered by the window's sink itself.
                                   if (code == engine::kFinishCompleted) window_->OnProgress(100, 0);
                                   if (code == engine::kFinishFailed) window_->OnFailure(reason, 0);
                               },
                               [this](const engine::ProgressDetail& d) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                   window_->NoteDetail(d.reachedTicks, d.durationTicks, d.framesOut);
                                   if (!window_->OnProgress(d.percent, d.passesLeft)) own_.RequestCancel();
                               }}};
};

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
    ASSERT_TRUE(testing_support::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=6", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=6", "-c:v", "mpeg2video", "-q:v", "4", "-c:a", "mp2",
         "-f", "mpegts"},
        live));
    const fs::path next = dir / "next.avi";
    ASSERT_TRUE(testing_support::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                                            "mpeg4"},
                                           next));
    const std::string nextBytes = testing_support::ReadFile(next);

    UnhurriedEngine engine(settings::IpodProfile().deviceMode());
    FakePrompts prompts;
    FakeActions actions;
    prompts.confirmClose = true;
    app::MainWindow::Parts parts;
    parts.settings = settings::DefaultSettings(settings::IpodProfile());
    parts.settings.outputFolder = (dir / "out").string() + "/";
    fs::create_directories(dir / "out");
    parts.engine = &engine;
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.screen = QRect(0, 0, 1024, 768);
    auto window = std::make_unique<app::MainWindow>(settings::IpodProfile(), std::move(parts));
    window->show();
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
    for (const auto& row : window->Batch().rows()) statuses.push_back(row.status);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Canceled", ""}));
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
