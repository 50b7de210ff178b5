// Real conversions the window tests act on while they run: a recording,
// the real worker slowed down enough for a test to act while it converts,
// and a way to let the window's queued calls run until something holds.
#pragma once

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "convert/conversion_worker.h"
#include "tests/app/window_fixture.h"

namespace app_test {

// Far longer than the few seconds these take even under the sanitizers:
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
// it runs. The window's sink is called on the worker's thread, as the real
// worker calls it.
class UnhurriedEngine : public engine::ConversionEngine {
public:
    explicit UnhurriedEngine(settings::DeviceKind device) : real_(device) {}
    media::Result OpenInput(const std::string& input) override { return real_.OpenInput(input); }
    media::Result Start(const std::string& output, const settings::JobParams& params,
                        engine::ProgressSink& sink) override {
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
                               [this](engine::Outcome outcome, int32_t, const std::string& reason) {
                                   // A stop has been answered by the window's sink itself.
                                   if (outcome == engine::Outcome::Completed) window_->OnProgress(100, 0);
                                   if (outcome == engine::Outcome::Failed) window_->OnFailure(reason, 0);
                               },
                               [this](const engine::ProgressDetail& d) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                   window_->NoteDetail(d.reachedTicks, d.durationTicks, d.framesOut);
                                   if (!window_->OnProgress(d.percent, d.passesLeft)) own_.RequestCancel();
                               }}};
};

// A six-second recording (pictures and sound) in MPEG-2 transport stream.
bool MakeRecording(const std::filesystem::path& file);

// The iPod program's window converting for real (unhurried) into
// `folder`/out, with fakes for the prompts and the actions after a batch.
struct ConvertingWindow {
    explicit ConvertingWindow(const std::filesystem::path& folder);

    std::filesystem::path out;
    UnhurriedEngine engine;
    FakePrompts prompts;
    FakeActions actions;
    std::unique_ptr<app::MainWindow> window;
};

}  // namespace app_test
