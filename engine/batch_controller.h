// A batch: the rows of the file list converted one after another, with
// their statuses, the stop request and the outcome when the batch ends.
// No windowing code; the desktop window and the command-line programs
// both drive a batch through this class.
//
// Threads. Every member function runs on the owner's thread (the desktop's
// window thread, the command line's main thread). The conversion itself
// runs on the engine's thread and reports through the ProgressSink that
// this controller owns; the sink calls the owner's `finished` hook on that
// thread. The owner must deliver it back to its own thread (the desktop
// with a queued call, the command line through its own loop) and call
// OnJobFinished(outcome) there. The owner must never block its thread waiting
// for the engine while a file runs, except inside OnJobFinished (which waits
// for the engine's thread to end: by then the engine has made its last call).
//
// Typical owner:
//   BatchController batch(profile, engine, sinkHooks, batchHooks);
//   batch.SetSettings(settings);
//   batch.AddFile("/videos/a.avi");            // rows()[0]
//   batch.Start();                             // busy() while files run
//   ... sinkHooks.finished(outcome, value, reason) posted -> batch.OnJobFinished(outcome, reason)
//   ... batchHooks.batchEnded(end) says what to do once the batch is over
//   batch.Cancel();                            // the Stop command
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/file_identity.h"
#include "engine/file_list_entry.h"
#include "engine/progress_sink.h"
#include "settings/settings.h"

namespace engine {

// How a batch ended and what the owner does next.
struct BatchEnd {
    enum class Kind {
        Canceled,     // stopped by the user: nothing follows
        NoneStarted,  // Start found no file that could be started
        Completed,    // every row was tried
    };
    Kind kind = Kind::Completed;
    int32_t failedToStart = 0;  // files whose conversion could not be started
    int32_t converted = 0;      // files completed in this batch
    int32_t failed = 0;         // files that failed in this batch, to start or later
    bool shutdown = false;      // Completed with shutdown set: shut down, nothing else
    bool failedNotice = false;  // show the failed-files notice
    bool nextStep = false;      // then offer the "Next step" (after the notice)
};

// The batch's naming rule: `name` itself when `taken` does not refuse it,
// else the first of "stem (2).ext", "stem (3).ext", ... that it does not.
std::string FirstFreeName(const std::string& name, const std::function<bool(const std::string&)>& taken);

// The unique form of `outputName` among `rows`: the name itself when no row
// has it, else "name (2).ext", "name (3).ext", ... (the first free one).
std::string UniqueOutputName(const std::vector<FileListEntry>& rows, const std::string& outputName);

class BatchController {
public:
    struct Hooks {
        // Texts 145 ("Opening...") and 144 ("Convert Failed.") for the
        // status line; owner's thread.
        std::function<void(const std::string& text)> statusLine;
        // A row's status text has changed; owner's thread.
        std::function<void(size_t row)> rowChanged;
        // The batch has ended; owner's thread. busy() is already false.
        std::function<void(const BatchEnd&)> batchEnded;
        // A row's conversion has started (its status, if any, has been
        // cleared: it ends with a new one); owner's thread.
        std::function<void(size_t row)> rowStarted = nullptr;
    };

    // `engine` must outlive the controller. `sinkHooks` go to the
    // controller's ProgressSink (see progress_sink.h: they run on the
    // engine's thread).
    BatchController(const settings::DeviceProfile& profile, ConversionEngine& engine,
                    ProgressSink::Hooks sinkHooks, Hooks hooks,
                    ProgressSink::Clock clock = ProgressSink::SteadyNow);

    // The settings for files started from now on (a change during a batch
    // applies to the files that start after it).
    void SetSettings(const settings::ConversionSettings& s) { settings_ = s; }
    const settings::ConversionSettings& settings() const { return settings_; }

    // Rows. Adding is allowed at any time (rows added during a batch are
    // converted in the same batch); the output name is made unique among
    // the rows. Removing, moving and clearing are refused (false) while a
    // batch runs.
    //
    // An output is never written over an input of the batch (the same file
    // by device and inode, however its path is spelt): a row whose output
    // path names one when it starts takes the next free name instead, and
    // so does the running file when a row added meanwhile names its output.
    const std::vector<FileListEntry>& rows() const { return rows_; }
    size_t AddFile(const std::string& inputPath);
    size_t AddRow(FileListEntry row);
    bool RemoveRow(size_t index);
    bool MoveRow(size_t from, size_t to);
    bool Clear();

    // Starts the batch at the first row. Does nothing when the list is empty
    // or a batch runs.
    void Start();
    // The Stop command: the running file stops at its next progress report
    // ("Canceled") and no further row starts; the rows after it that were
    // never tried become "Canceled" too. Does nothing when idle.
    void Cancel();
    // The finish notification of the running file, on the owner's thread,
    // with the failure's reason the sink handed over.
    void OnJobFinished(Outcome outcome, std::string failure = {});
    // Pause and resume: the running file waits at its next progress report,
    // and so does each file started while paused. Stop works while paused
    // (and lifts the pause); the end of a batch lifts it too. Ignored when
    // idle.
    void SetPaused(bool paused);
    bool paused() const { return sink_.Paused(); }

    bool busy() const { return busy_; }
    // Position of the row being converted (meaningful while busy).
    size_t currentRow() const { return position_; }
    int32_t failedToStart() const { return failed_; }
    ProgressSink& sink() { return sink_; }

private:
    bool TryStart(size_t p);
    void StartFrom(size_t p);
    void SetStatus(size_t p, std::string_view status, std::string failure = {});
    void KeepRunningOutputOff(const FileListEntry& added);
    void EndBatch(BatchEnd end);
    int32_t Count() const { return static_cast<int32_t>(rows_.size()); }

    const settings::DeviceProfile& profile_;
    ConversionEngine& engine_;
    Hooks hooks_;
    ProgressSink sink_;
    settings::ConversionSettings settings_;
    std::vector<FileListEntry> rows_;
    size_t position_ = 0;
    std::string runningOutput_;  // the running file's output path
    bool busy_ = false;
    int32_t failed_ = 0;      // failed to start
    int32_t converted_ = 0;
    int32_t failedLater_ = 0;  // failed after starting
};

// Row p's output name; when in `folder` that would name an input of the
// batch (any of `rows`), the first free name that names neither an input
// nor another row's output.
std::string NameOffInputs(const std::vector<FileListEntry>& rows, size_t p, const std::string& folder);

// How the start of a row's conversion went.
struct RowStart {
    bool started = false;
    std::string outputPath;  // where the row's output goes
    std::string failure;     // why it did not start
};

// Starts the conversion of row p on `engine`, reporting to `sink`: its
// output path formed and its name kept off the inputs (`rowChanged` when
// that renames it), the opening text, the sink's stop request cleared,
// the input opened and the conversion started with `s` (in the PSP build
// with the format the row records) and the row's fact edits. A start that fails ends the engine and
// shows the start-failed text; the caller sets the row's status.
RowStart StartRow(std::vector<FileListEntry>& rows, size_t p, ConversionEngine& engine, ProgressSink& sink,
                  const settings::ConversionSettings& s, const settings::DeviceProfile& profile,
                  const std::function<void(const std::string& text)>& statusLine,
                  const std::function<void(size_t row)>& rowChanged);

}  // namespace engine
