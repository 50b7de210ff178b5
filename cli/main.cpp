// The converter for the command line: converts the given files with the
// program's settings (overridden by options for this run) and prints one
// result line per file.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "cli/device_steps.h"
#include "cli/help_text.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/result_line.h"
#include "engine/batch_jobs.h"
#include "engine/batch_time_keeper.h"
#include "engine/conversion_worker.h"
#include "engine/escaped_name.h"
#include "engine/ipod_library.h"
#include "engine/parallel_batch.h"
#include "engine/statistics_file.h"
#include "engine/picture_choice.h"
#include "settings/settings_file.h"
#include "settings/version.h"

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
// The signal that stopped the run (the first one); 0 while none came.
std::atomic<int> stopSignal{0};
// The batch, stopped right in the handler so that the running files stop at
// their next step (lock-free atomic stores).
std::atomic<engine::ParallelBatch*> stopBatch{nullptr};

extern "C" void OnInterrupt(int signalNumber) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, signalNumber);
    if (engine::ParallelBatch* batch = stopBatch.load()) batch->Stop();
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

// What the conversion threads hand to the main loop.
class EventQueue {
public:
    struct Event {
        size_t row = 0;
        bool finished = false;
        engine::Outcome outcome = engine::Outcome::Completed;
        bool warning = false;  // `text` is a warning about the row's file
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

std::string OutputPathOf(const engine::FileListEntry& row, const settings::ConversionSettings& s) {
    return row.record.outputPath.empty() ? s.outputFolder + row.outputName : row.record.outputPath;
}

bool Interrupted() { return stopSignal.load() != 0; }

// The exit status after a stop: the shell's 128 + the signal's number (130
// for Ctrl+C, 143 for SIGTERM, 129 for a closed terminal).
int StoppedStatus() { return 128 + stopSignal.load(); }

// A path made absolute against the working folder; nothing when that
// folder cannot be known (it was removed).
std::optional<std::string> Absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    return full.string();
}

// Columns of the terminal on standard error; 0 when not known.
size_t TerminalWidth() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// Converts as the arguments ask; the exit status.
int Run(int argc, char** argv) {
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
        std::cout << settings::VersionLine(program) << "\n";
        return 0;
    }
    if (options.inputs.empty()) {
        std::cerr << cli::ShortUsage(profile);
        return 2;
    }
    // What killed runs of these programs left in the temporary folder.
    engine::RemoveStaleStatistics();

    // Only the folder this run writes into is made (below): with -o, not
    // the one of the settings. A settings file named on the command line
    // must be one; the program's own gives the defaults when it is not.
    settings::ConversionSettings s;
    if (options.settingsFile) {
        std::string why;
        std::optional<settings::ConversionSettings> read =
            settings::ReadNamedSettings(profile, *options.settingsFile, settings::DocumentsFolder(), &why);
        if (!read) {
            std::cerr << program << ": --settings: " << engine::EscapedName(*options.settingsFile) << ": " << why
                      << "\n";
            return 2;
        }
        s = *read;
    } else {
        s = settings::ReadSettings(profile, settings::SettingsFilePath(profile, settings::ExecutableDir()),
                                   settings::DocumentsFolder());
    }
    s.shutdown = 0;
    if (options.outputFolder) {
        const std::optional<std::string> folder = Absolute(*options.outputFolder);
        if (!folder) {
            std::cerr << program << ": the working folder is gone: -o needs a full path\n";
            return 2;
        }
        s.outputFolder = settings::WithTrailingSlash(*folder);
    }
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
            std::cerr << program << ": --copy-to-ipod: " << engine::EscapedName(*notAnIpod) << "\n";
            return 2;
        }
    }
    std::vector<std::string> files;
    for (const std::string& file : cli::ExpandInputs(options.inputs)) {
        const std::optional<std::string> full = Absolute(file);
        if (!full) {
            std::cerr << program << ": the working folder is gone: " << engine::EscapedName(file)
                      << " needs a full path\n";
            return 2;
        }
        files.push_back(*full);
    }
    if (files.empty()) {
        std::cerr << program << ": no input files\n";
        return 2;
    }
    engine::FactEdits factEdits;
    media::TrackChoice tracks;
    refusal = cli::ApplyFactOptions(options, files.size(), factEdits);
    if (!refusal) refusal = cli::ApplyTrackOptions(options, files.size(), tracks);
    if (refusal) {
        std::cerr << program << ": " << *refusal << "\n";
        return 2;
    }
    // An explicit crop is checked against each input's picture before
    // anything is converted (an input whose pictures cannot be read fails
    // as it would without it).
    if (s.cropEdges) {
        for (const std::string& f : files) {
            if (auto cropRefusal = engine::InputCropRefusal(*s.cropEdges, f)) {
                std::cerr << program << ": --crop: " << cli::FailureLine(f, *cropRefusal) << "\n";
                return 2;
            }
        }
    }
    if (!settings::PrepareOutputFolder(profile, s.outputFolder)) {
        std::cerr << program << ": cannot create the output folder " << engine::EscapedName(s.outputFolder) << "\n";
        return 1;
    }

    const bool live = !options.quiet && ::isatty(STDERR_FILENO);
    const bool lines = !options.quiet && !live;
    const engine::JobsPlan plan = engine::PlanJobs({run.jobs, run.encoderThreads, files.size()},
                                                   engine::ProcessorCount(), engine::AvailableMemoryBytes());
    if (plan.cutForMemory && !options.quiet)
        std::cerr << program << ": converting " << plan.jobs << " file(s) at once: half of the available memory "
                  << "holds no more at " << (engine::kPeakBytesOfOneJob >> 20) << " MiB each\n";
    EventQueue queue;
    // Status texts hold file names: they are printed escaped.
    engine::ParallelBatch::SinkHooks sinkHooks{
        [&](size_t row, const std::string& text) {
            if (lines) queue.Push({.row = row, .text = engine::EscapedName(text)});
        },
        [&](size_t row, engine::Outcome outcome, const std::string& reason) {
            queue.Push({.row = row, .finished = true, .outcome = outcome, .text = reason});
        },
        [&](size_t row, const engine::ProgressDetail& d) { queue.SetDetail(row, d); },
        // A file that converts without what was asked of it says so, even with --quiet.
        [&](size_t row, const std::string& text) { queue.Push({.row = row, .warning = true, .text = text}); }};
    const engine::ParallelBatch* shownBatch = nullptr;
    engine::ParallelBatch::Hooks batchHooks{
        [&](const std::string& text) {
            if (lines) std::cerr << engine::EscapedName(text) << "\n";
        },
        // Every failed file says why, even with --quiet.
        [&](size_t row) {
            const engine::FileListEntry& r = shownBatch->rows()[row];
            if (r.status != engine::kStatusFailed) return;
            if (live) std::cerr << "\r\x1b[K";
            std::cerr << cli::FailureLine(r.record.inputPath, r.failure.empty() ? "failed" : r.failure) << "\n";
        }};
    engine::ParallelBatch batch(
        profile, s, static_cast<size_t>(plan.jobs),
        [&] { return std::make_unique<engine::WorkerEngine>(profile.kind, plan.encoderThreads); }, sinkHooks,
        batchHooks);
    shownBatch = &batch;
    batch.ShowFailurePercent(false);
    for (const std::string& f : files) batch.AddFile(f, factEdits, tracks);
    // What was done to a file's pictures, unless quiet.
    std::vector<std::string> inputs;  // by row
    for (const auto& row : batch.rows()) inputs.push_back(row.record.inputPath);
    if (!options.quiet)
        batch.SetNoteHook([&](size_t row, const std::string& words) {
            queue.Push({.row = row, .text = cli::FailureLine(inputs[row], words)});
        });

    std::vector<engine::InputWeight> weights;
    if (live)
        for (const auto& row : batch.rows()) weights.push_back(engine::WeighInput(row.record.inputPath, true));
    auto weightOf = [&](size_t row) { return row < weights.size() ? weights[row] : engine::InputWeight{}; };

    using Clock = std::chrono::steady_clock;
    auto now = [] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); };
    engine::BatchTimeKeeper keeper;
    const int32_t count = static_cast<int32_t>(batch.rows().size());
    std::map<size_t, cli::LiveFile> liveFiles;  // by row, the files running
    auto drawLine = [&] {
        if (!live || !batch.busy()) return;
        const double at = now();
        // Converting seconds (the keeper's, pauses left out).
        const double active = keeper.ActiveSeconds(at);
        const std::vector<size_t> running = batch.RunningRows();
        std::erase_if(liveFiles, [&](const auto& file) {
            return std::find(running.begin(), running.end(), file.first) == running.end();
        });
        for (size_t row : running)
            liveFiles.try_emplace(row, static_cast<int32_t>(row), count,
                                  engine::EscapedName(batch.rows()[row].inputName), active);
        for (const auto& [row, d] : queue.TakeDetails()) {
            auto file = liveFiles.find(row);
            if (file == liveFiles.end()) continue;
            file->second.Report(d, active);
            keeper.Report(row, d, at);
        }
        std::vector<cli::LiveState> states;
        for (const auto& [row, file] : liveFiles) states.push_back(file.State(active));
        const std::optional<double> left =
            keeper.SecondsLeft(engine::StagesOf(batch.rows(), running), s.multipass ? 2 : 1, weightOf, at);
        std::cerr << "\r" << cli::RunningLine(states, left, TerminalWidth()) << "\x1b[K" << std::flush;
    };

    bool canceled = false;
    stopBatch.store(&batch);
    // A stop that came while the program was getting ready starts nothing
    // (every row is then canceled).
    keeper.Start(now());
    if (Interrupted()) batch.Stop();
    batch.Start();
    while (batch.busy()) {
        const double awake = now();
        for (auto& e : queue.Wait(std::chrono::milliseconds(200))) {
            if (e.warning) {
                if (live) std::cerr << "\r\x1b[K";
                std::cerr << cli::FailureLine(batch.rows()[e.row].record.inputPath, e.text) << "\n";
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
        if (continued.exchange(false)) {
            // Stopped (Ctrl+Z) since this loop last woke, and going on now.
            keeper.Pause(awake);
            keeper.Resume(now());
        }
        if (Interrupted() && !canceled && batch.busy()) {
            canceled = true;
            batch.Stop();
        }
        drawLine();
    }
    stopBatch.store(nullptr);
    if (live) std::cerr << "\r\x1b[K" << std::flush;
    if (Interrupted()) canceled = true;

    bool anyFailed = false;
    for (const auto& row : batch.rows()) {
        // A stopped file names its output only when it left one.
        const bool named = row.status != engine::kStatusCanceled || row.outputWritten;
        std::cout << cli::ResultLine(row.record.inputPath, named ? OutputPathOf(row, s) : std::string(), row.status)
                  << "\n";
        if (row.status != engine::kStatusCompleted) anyFailed = true;
    }
    std::cout.flush();
    if (canceled) return StoppedStatus();
    // The same steps as the desktop's "Next step" choice, after a batch that
    // was not stopped.
    const cli::StepOutput stepOutput{live, options.quiet};
    auto stopRequested = [] { return Interrupted(); };
    int step = 0;
    if (options.copyToPsp)
        step = cli::CopyOutputsToPsp(*options.copyToPsp, batch.rows(), stepOutput, stopRequested);
    if (options.copyToIpod)
        step = cli::AddOutputsToIpod(*options.copyToIpod, engine::LibraryFiles(s.outputFolder, batch.rows()),
                                     stepOutput, stopRequested);
    if (Interrupted()) return StoppedStatus();
    if (step != 0) return step;
    return anyFailed ? 1 : 0;
}

}  // namespace

// Nothing thrown ends the program without a word.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << settings::ActiveProfile().programName << "-cli: " << e.what() << "\n";
    } catch (...) {
        std::cerr << settings::ActiveProfile().programName << "-cli: the program failed\n";
    }
    return 1;
}
