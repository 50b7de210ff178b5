// The converter for the command line: converts the given files with the
// program's settings (overridden by options for this run) and prints one
// result line per file.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "cli/device_steps.h"
#include "cli/help_text.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/result_line.h"
#include "engine/batch_controller.h"
#include "engine/batch_time_keeper.h"
#include "engine/conversion_worker.h"
#include "engine/ipod_library.h"
#include "settings/settings_file.h"

namespace {

static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> interrupted{false};
// The batch's stop flag, set right in the handler so that the running file
// stops at its next step (a lock-free atomic store).
std::atomic<engine::ProgressSink*> stopSink{nullptr};

extern "C" void OnInterrupt(int signalNumber) {
    interrupted.store(true);
    if (engine::ProgressSink* sink = stopSink.load()) sink->RequestCancel();
    // A second Ctrl+C (or the same signal again) ends the program at once.
    signal(signalNumber, SIG_DFL);
}

// Set when the program goes on after Ctrl+Z (or any stop): the time it
// stood still is not converting time.
std::atomic<bool> continued{false};

extern "C" void OnContinue(int) { continued.store(true); }

// Ctrl+C, a closed terminal and a polite kill all stop the batch the same
// way, so that the file being written is finished as a playable movie. A
// file-size limit must fail the write, not end the program.
void CatchStopSignals() {
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
    struct sigaction resume {};
    resume.sa_handler = OnContinue;
    resume.sa_flags = SA_RESTART;
    sigemptyset(&resume.sa_mask);
    sigaction(SIGCONT, &resume, nullptr);
}

// What the conversion thread hands to the main loop.
class EventQueue {
public:
    struct Event {
        bool finished = false;
        int32_t code = 0;
        std::string text;  // a status line, or a failure's reason
    };
    void Push(Event e) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(e));
        }
        wake_.notify_one();
    }
    void SetDetail(const engine::ProgressDetail& d) {
        std::lock_guard lock(mutex_);
        detail_ = d;
        hasDetail_ = true;
    }
    bool TakeDetail(engine::ProgressDetail& d) {
        std::lock_guard lock(mutex_);
        if (!hasDetail_) return false;
        d = detail_;
        hasDetail_ = false;
        return true;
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
    engine::ProgressDetail detail_;
    bool hasDetail_ = false;
};

std::string OutputPathOf(const engine::FileListEntry& row, const settings::ConversionSettings& s) {
    return row.record.outputPath.empty() ? s.outputFolder + row.outputName : row.record.outputPath;
}

}  // namespace

int main(int argc, char** argv) {
    CatchStopSignals();
    const settings::DeviceProfile& profile = settings::ActiveProfile();
    const std::string program = std::string(profile.programName) + "-cli";
    cli::CliOptions options;
    if (auto error = cli::ParseArguments(profile, std::vector<std::string>(argv + 1, argv + argc), options)) {
        std::cerr << program << ": " << *error << "\n" << cli::ShortUsage(profile);
        return 2;
    }
    if (options.help) {
        std::cout << cli::UsageText(profile);
        return 0;
    }
    if (options.version) {
        std::cout << program << " " << PELICAST_VERSION << "\n";
        return 0;
    }
    if (options.inputs.empty()) {
        std::cerr << cli::ShortUsage(profile);
        return 2;
    }

    const std::filesystem::path settingsFile =
        options.settingsFile ? std::filesystem::path(*options.settingsFile)
                             : settings::SettingsFilePath(profile, settings::ExecutableDir());
    // Only the folder this run writes into is made (below): with -o, not
    // the one of the settings.
    settings::ConversionSettings s =
        settings::ReadSettings(profile, settingsFile, settings::DocumentsFolder());
    s.shutdown = 0;
    if (options.outputFolder)
        s.outputFolder = settings::WithTrailingSlash(std::filesystem::absolute(*options.outputFolder).string());
    cli::RunOptions run;
    std::optional<std::string> refusal = cli::ApplyOptions(profile, options, s);
    if (!refusal) refusal = cli::ApplyRunOptions(options, run);
    if (refusal) {
        std::cerr << program << ": " << *refusal << "\n";
        return 2;
    }
    // An iPod that cannot take the files is found out before anything is converted.
    if (options.copyToIpod) {
        if (auto notAnIpod = engine::IpodRefusal(*options.copyToIpod)) {
            std::cerr << program << ": --copy-to-ipod: " << *notAnIpod << "\n";
            return 2;
        }
    }
    std::vector<std::string> files = cli::ExpandInputs(options.inputs);
    if (files.empty()) {
        std::cerr << program << ": no input files\n";
        return 2;
    }
    if (!settings::PrepareOutputFolder(profile, s.outputFolder)) {
        std::cerr << program << ": cannot create the output folder " << s.outputFolder << "\n";
        return 1;
    }

    const bool live = !options.quiet && ::isatty(STDERR_FILENO);
    const bool lines = !options.quiet && !live;
    EventQueue queue;
    engine::ProgressSink::Hooks sinkHooks{
        [&](const std::string& text) {
            if (lines) queue.Push({false, 0, text});
        },
        [&](int32_t code, int32_t, const std::string& reason) { queue.Push({true, code, reason}); },
        [&](const engine::ProgressDetail& d) { queue.SetDetail(d); }};
    const engine::BatchController* shownBatch = nullptr;
    engine::BatchController::Hooks batchHooks{
        [&](const std::string& text) {
            if (lines) std::cerr << text << "\n";
        },
        // Every failed file says why, even with --quiet.
        [&](size_t row) {
            const engine::FileListEntry& r = shownBatch->rows()[row];
            if (r.status != engine::kStatusFailed) return;
            if (live) std::cerr << "\r\x1b[K";
            std::cerr << cli::FailureLine(r.record.inputPath, r.failure.empty() ? "failed" : r.failure) << "\n";
        },
        nullptr};
    engine::WorkerEngine engine(profile.deviceMode(), run.encoderThreads);
    engine::BatchController batch(profile, engine, sinkHooks, batchHooks);
    shownBatch = &batch;
    batch.sink().ShowFailurePercent(false);
    batch.SetSettings(s);
    for (const std::string& f : files) batch.AddFile(std::filesystem::absolute(f).string());

    std::vector<engine::InputWeight> weights;
    if (live)
        for (const auto& row : batch.rows()) weights.push_back(engine::WeighInput(row.record.inputPath, true));
    auto weightOf = [&](size_t row) { return row < weights.size() ? weights[row] : engine::InputWeight{}; };

    using Clock = std::chrono::steady_clock;
    auto now = [] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); };
    engine::BatchTimeKeeper keeper;
    cli::LiveState state;
    state.count = static_cast<int32_t>(batch.rows().size());
    size_t shownRow = SIZE_MAX;
    int32_t shownPassesLeft = 0;
    // Converting seconds (the keeper's, pauses left out) at these moments.
    double passStart = 0;
    double lastDetail = 0;
    auto drawLine = [&] {
        if (!live || !batch.busy()) return;
        const double at = now();
        const double active = keeper.ActiveSeconds(at);
        const size_t row = batch.currentRow();
        engine::ProgressDetail d;
        const bool fresh = queue.TakeDetail(d);
        if (row != shownRow) {
            shownRow = row;
            state = cli::LiveState{};
            state.count = static_cast<int32_t>(batch.rows().size());
            state.position = static_cast<int32_t>(row);
            state.name = batch.rows()[row].inputName;
            shownPassesLeft = 0;
            passStart = active;
        }
        if (fresh) {
            if (d.passesLeft != shownPassesLeft) {
                // A new pass began about when the last one last reported.
                if (shownPassesLeft != 0) passStart = lastDetail;
                shownPassesLeft = d.passesLeft;
                state.passes = std::max(state.passes, d.passesLeft);
            }
            state.detail = d;
            lastDetail = active;
            keeper.Report(row, d);
        }
        state.passSeconds = active - passStart;
        state.batchSecondsLeft = keeper.SecondsLeft(batch.rows(), row, s.multipass ? 2 : 1, weightOf, at);
        std::cerr << "\r" << cli::LiveLine(state) << "\x1b[K" << std::flush;
    };

    bool canceled = false;
    stopSink.store(&batch.sink());
    // A stop that came while the program was getting ready starts nothing.
    keeper.Start(now());
    if (!interrupted.load()) batch.Start();
    while (batch.busy()) {
        const double awake = now();
        for (auto& e : queue.Wait(std::chrono::milliseconds(200))) {
            if (!e.finished) {
                std::cerr << e.text << "\n";
                continue;
            }
            // The finished file has made its last report: what it left is stale.
            engine::ProgressDetail stale;
            queue.TakeDetail(stale);
            batch.OnJobFinished(e.code, std::move(e.text));
        }
        if (continued.exchange(false)) {
            // Stopped (Ctrl+Z) since this loop last woke, and going on now.
            keeper.Pause(awake);
            keeper.Resume(now());
        }
        if (interrupted.load() && !canceled && batch.busy()) {
            canceled = true;
            batch.Cancel();
        }
        drawLine();
    }
    stopSink.store(nullptr);
    if (live) std::cerr << "\r\x1b[K" << std::flush;
    if (interrupted.load()) canceled = true;

    bool anyFailed = false;
    for (const auto& row : batch.rows()) {
        std::cout << cli::ResultLine(row.record.inputPath, OutputPathOf(row, s), row.status) << "\n";
        if (row.status != engine::kStatusCompleted) anyFailed = true;
    }
    std::cout.flush();
    if (canceled) return 130;
    // The same steps as the desktop's "Next step" choice, after a batch that
    // was not stopped.
    const cli::StepOutput stepOutput{live, options.quiet};
    auto stopRequested = [] { return interrupted.load(); };
    int step = 0;
    if (options.copyToPsp)
        step = cli::CopyOutputsToPsp(*options.copyToPsp, batch.rows(), stepOutput, stopRequested);
    if (options.copyToIpod)
        step = cli::AddOutputsToIpod(*options.copyToIpod, engine::LibraryFiles(s.outputFolder, batch.rows()),
                                     stepOutput, stopRequested);
    if (step != 0) return step;
    return anyFailed ? 1 : 0;
}
