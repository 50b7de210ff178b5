// A batch whose files convert several at once, each on an engine of its own
// with its own progress sink and its own output (the command-line programs'
// --jobs). Its rows follow the batch's rules: output names made unique when
// a row is added and kept off the inputs when it starts (see
// batch_controller.h), rows started in their order, each file's outcome in
// its own row whatever order the files end in. No windowing code.
//
// Threads. Every member function runs on the owner's thread, except Stop(),
// which is also safe in a signal handler. The engines report through the
// sink hooks on their own threads, each call naming its row; the owner
// delivers `finished` back to its own thread and calls OnJobFinished there
// (which waits for that engine's thread to end: by then it has made its
// last call).
//
//   ParallelBatch batch(profile, settings, 2, makeEngine, sinkHooks, hooks);
//   batch.AddFile("/videos/a.avi");        // rows()[0]; rows are added before Start
//   batch.Start();                         // up to 2 rows run; busy() until all have ended
//   ... sinkHooks.finished(row, outcome, reason) posted -> batch.OnJobFinished(row, outcome, reason)
//   batch.Stop();                          // every running file stops; no further row starts
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/batch_controller.h"
#include "engine/conversion_engine.h"
#include "engine/file_list_entry.h"
#include "engine/outcome.h"
#include "engine/progress_sink.h"
#include "settings/settings.h"

namespace engine {

class ParallelBatch {
public:
    using EngineMaker = std::function<std::unique_ptr<ConversionEngine>()>;

    // The sinks' hooks (see ProgressSink::Hooks), each with the row it
    // concerns. Engines' threads.
    struct SinkHooks {
        std::function<void(size_t row, const std::string& text)> showStatus;
        std::function<void(size_t row, Outcome outcome, const std::string& reason)> finished;
        std::function<void(size_t row, const ProgressDetail& detail)> detail;
        std::function<void(size_t row, const std::string& text)> warning = nullptr;
    };
    // Owner's thread.
    struct Hooks {
        // Texts 145 ("Opening...") and 144 ("Convert Failed.").
        std::function<void(const std::string& text)> statusLine;
        // A row's status (or output name) has changed.
        std::function<void(size_t row)> rowChanged;
    };

    // `jobs` engines (at least one) from `makeEngine`, made now.
    ParallelBatch(const settings::DeviceProfile& profile, const settings::ConversionSettings& s, size_t jobs,
                  const EngineMaker& makeEngine, SinkHooks sinkHooks, Hooks hooks);
    // Waits for the running conversions (a stop should come first).
    ~ParallelBatch();
    ParallelBatch(const ParallelBatch&) = delete;
    ParallelBatch& operator=(const ParallelBatch&) = delete;

    // A row for the input, its output name made unique among the rows,
    // with what the user says of the file and what is chosen of its
    // tracks. Ignored (SIZE_MAX) once the batch has started.
    size_t AddFile(const std::string& inputPath, const FactEdits& edits = {},
                   const media::TrackChoice& tracks = {});
    const std::vector<FileListEntry>& rows() const { return rows_; }

    // Whether failure reports show their -1 % in the status texts.
    void ShowFailurePercent(bool show);
    // What was done to a row's pictures (see ProgressSink::NoteHook), on the
    // engines' threads. Before Start.
    void SetNoteHook(std::function<void(size_t row, const std::string& words)> note);

    // Starts the first rows, one per engine (a row that cannot be started
    // is marked "Failed" and the next one tried). Once only.
    void Start();
    // A running row's finish notification, with the failure's reason: its
    // status is set and the next waiting row starts on its engine, unless
    // a stop was asked for.
    void OnJobFinished(size_t row, Outcome outcome, std::string failure = {});
    // Every running file stops at its next progress report ("Canceled",
    // its output finished as far as it got) and no further row starts:
    // the rows that never started become "Canceled" too, with no output.
    // Only lock-free stores: safe in a signal handler.
    void Stop();
    bool stopped() const { return stopping_.load(); }

    bool busy() const { return busy_; }
    // The rows converting now, in their order.
    std::vector<size_t> RunningRows() const;

private:
    struct Lane;
    // Starts the next row that can start on `lane`; false when none did.
    bool StartNext(Lane& lane);
    void SetStatus(size_t row, std::string_view status, std::string failure = {});

    const settings::DeviceProfile& profile_;
    const settings::ConversionSettings settings_;
    SinkHooks sinkHooks_;
    Hooks hooks_;
    std::vector<FileListEntry> rows_;
    std::vector<std::unique_ptr<Lane>> lanes_;  // fixed once made: Stop() reads it
    size_t next_ = 0;                           // the next row to start
    bool started_ = false;
    bool busy_ = false;
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> stopping_{false};
};

}  // namespace engine
