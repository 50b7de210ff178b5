#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "batch/batch_runner.h"
#include "batch/escaped_name.h"
#include "batch/input_weight.h"
#include "batch/row_choice.h"
#include "batch/stop_signals.h"
#include "cli/progress_line.h"
#include "cli/result_line.h"
#include "cli/run.h"
#include "convert/conversion_worker.h"

namespace cli {

namespace {

// The batch, stopped right in the signal handler so that the running files
// stop at their next step (lock-free atomic stores).
std::atomic<engine::BatchRunner*> stopBatch{nullptr};
static_assert(std::atomic<engine::BatchRunner*>::is_always_lock_free);

// Set when the program goes on after Ctrl+Z (or any stop): the time it
// stood still is not converting time.
std::atomic<bool> continued{false};

extern "C" void OnContinue(int) { continued.store(true); }

void CatchContinue() {
    struct sigaction resume {};
    resume.sa_handler = OnContinue;
    resume.sa_flags = SA_RESTART;
    sigemptyset(&resume.sa_mask);
    sigaction(SIGCONT, &resume, nullptr);
}

bool Interrupted() { return engine::StopSignals::First() != 0; }

// What the conversion threads hand to the main loop.
class EventQueue {
public:
    struct Event {
        size_t row = 0;
        bool finished = false;
        engine::Outcome outcome = engine::Outcome::Completed;
        bool warning = false;  // `text` is a warning or a note about the row's file
        std::string text;  // a status line, or a failure's reason
    };
    void Push(Event e) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(e));
        }
        wake_.notify_one();
    }
    void SetDetail(size_t row, const engine::ProgressDetail& d) {
        std::lock_guard lock(mutex_);
        details_[row] = d;
    }
    // The latest details of each row since the last call.
    std::map<size_t, engine::ProgressDetail> TakeDetails() {
        std::lock_guard lock(mutex_);
        return std::exchange(details_, {});
    }
    // A finished row has made its last report: what it left is stale.
    void DropDetail(size_t row) {
        std::lock_guard lock(mutex_);
        details_.erase(row);
    }
    std::deque<Event> Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, timeout, [&] { return !events_.empty(); });
        std::deque<Event> out;
        out.swap(events_);
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Event> events_;
    std::map<size_t, engine::ProgressDetail> details_;
};

// Columns of the terminal on standard error; 0 when not known.
size_t TerminalWidth() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The live line of a terminal: the running files and the batch's time left.
class LiveDisplay {
public:
    LiveDisplay(const engine::BatchRunner& batch, EventQueue& queue) : batch_(batch), queue_(queue) {
        for (const auto& row : batch.rows()) weights_.push_back(engine::WeighInput(row.record.inputPath, true));
    }
    engine::BatchTimeKeeper& keeper() { return keeper_; }

    void Draw() {
        if (!batch_.busy()) return;
        const double at = Now();
        // Converting seconds (the keeper's, pauses left out).
        const double active = keeper_.ActiveSeconds(at);
        const std::vector<size_t> running = batch_.RunningRows();
        const int32_t count = static_cast<int32_t>(batch_.rows().size());
        std::erase_if(files_, [&](const auto& file) {
            return std::find(running.begin(), running.end(), file.first) == running.end();
        });
        for (size_t row : running)
            files_.try_emplace(row, static_cast<int32_t>(row), count, engine::EscapedName(batch_.rows()[row].inputName),
                               active);
        for (const auto& [row, d] : queue_.TakeDetails()) {
            auto file = files_.find(row);
            if (file == files_.end()) continue;
            file->second.Report(d, active);
            keeper_.Report(row, d, at);
        }
        std::vector<LiveState> states;
        for (const auto& [row, file] : files_) states.push_back(file.State(active));
        const std::optional<double> left = keeper_.SecondsLeft(
            batch_.Stages(), settings::PassCount(batch_.settings()),
            [&](size_t row) { return row < weights_.size() ? weights_[row] : engine::InputWeight{}; }, at);
        std::cerr << "\r" << RunningLine(states, left, TerminalWidth()) << "\x1b[K" << std::flush;
    }

private:
    const engine::BatchRunner& batch_;
    EventQueue& queue_;
    engine::BatchTimeKeeper keeper_;
    std::vector<engine::InputWeight> weights_;
    std::map<size_t, LiveFile> files_;  // by row, the files running
};

}  // namespace

void StopRunningBatch(int) {
    if (engine::BatchRunner* batch = stopBatch.load()) batch->Stop();
}

RunOutcome RunBatch(const settings::DeviceProfile& profile, const RunPlan& plan) {
    CatchContinue();
    EventQueue queue;
    const engine::BatchRunner* shown = nullptr;
    engine::BatchRunner::Hooks hooks;
    // Status texts hold file names: they are printed escaped.
    hooks.progressText = [&](size_t row, const std::string& text) {
        if (plan.lines) queue.Push({.row = row, .text = engine::EscapedName(text)});
    };
    hooks.finished = [&](size_t row, engine::Outcome outcome, const std::string& reason) {
        queue.Push({.row = row, .finished = true, .outcome = outcome, .text = reason});
    };
    // A file that converts without what was asked of it says so, even with
    // --quiet; what was done to its pictures is told unless quiet.
    hooks.warning = [&](size_t row, const std::string& text) {
        queue.Push({.row = row, .warning = true, .text = text});
    };
    if (!plan.options.quiet)
        hooks.note = [&](size_t row, const std::string& words) {
            queue.Push({.row = row, .warning = true, .text = words});
        };
    hooks.detail = [&](size_t row, const engine::ProgressDetail& d) { queue.SetDetail(row, d); };
    hooks.statusLine = [&](const std::string& text) {
        if (plan.lines) std::cerr << engine::EscapedName(text) << "\n";
    };
    // Every failed file says why, even with --quiet.
    hooks.rowChanged = [&](size_t row) {
        const engine::FileListEntry& r = shown->rows()[row];
        if (r.status != engine::RowStatus::Failed) return;
        if (plan.live) std::cerr << "\r\x1b[K";
        std::cerr << FailureLine(r.record.inputPath, r.failure.empty() ? "failed" : r.failure) << "\n";
    };
    engine::BatchRunner batch(
        profile, [&](int32_t threads) { return std::make_unique<engine::WorkerEngine>(profile.kind, threads); },
        std::move(hooks));
    shown = &batch;
    batch.SetSettings(plan.settings);
    batch.SetLanes(static_cast<size_t>(plan.jobs.jobs), plan.jobs.encoderThreads);
    batch.ShowFailurePercent(false);
    for (engine::FileListEntry row : plan.rows) {
        engine::SetTracks(row, plan.tracks);
        // A disc's episodes keep what its name says of them.
        if (plan.facts != engine::FactEdits{}) engine::SetFacts(row, plan.facts);
        batch.AddRow(std::move(row));
    }
    std::optional<LiveDisplay> live;
    if (plan.live) live.emplace(batch, queue);

    stopBatch.store(&batch);
    // A stop that came while the program was getting ready starts nothing
    // (every row is then canceled).
    if (live) live->keeper().Start(Now());
    if (Interrupted()) batch.Stop();
    batch.Start();
    while (batch.busy()) {
        const double awake = Now();
        for (auto& e : queue.Wait(std::chrono::milliseconds(200))) {
            if (e.warning) {
                if (live) std::cerr << "\r\x1b[K";
                std::cerr << FailureLine(batch.rows()[e.row].record.inputPath, e.text) << "\n";
                continue;
            }
            if (!e.finished) {
                if (live) std::cerr << "\r\x1b[K";
                std::cerr << e.text << "\n";
                continue;
            }
            queue.DropDetail(e.row);
            batch.OnJobFinished(e.row, e.outcome, std::move(e.text));
        }
        if (continued.exchange(false) && live) {
            // Stopped (Ctrl+Z) since this loop last woke, and going on now.
            live->keeper().Pause(awake);
            live->keeper().Resume(Now());
        }
        if (live) live->Draw();
    }
    stopBatch.store(nullptr);
    if (plan.live) std::cerr << "\r\x1b[K" << std::flush;
    return {batch.rows(), Interrupted()};
}

}  // namespace cli
