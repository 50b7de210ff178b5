// A batch: the rows of the file list converted on one or more lanes at
// once, each lane an engine of its own with its own progress sink, with the
// rows' statuses, pause and stop for every running file, and the outcome
// when the batch ends. No windowing code; the desktop window and the
// command-line programs both drive their batches through this class.
//
// Threads. Every member function runs on the owner's thread (the desktop's
// window thread, the command line's main thread), except Stop(), which is
// also safe in a signal handler. The engines report through the hooks on
// their own threads, each call naming its row; the owner delivers
// `finished` back to its own thread (the desktop with a queued call, the
// command line through its own loop) and calls OnJobFinished there, which
// waits for that engine's thread to end (by then it has made its last
// call). The owner must never block its thread waiting for an engine
// otherwise.
//
//   BatchRunner batch(profile, makeEngine, hooks);
//   batch.SetSettings(settings);
//   batch.SetLanes(2, 1);                      // two files at once, one encoder thread each
//   batch.AddFile("/videos/a.avi");            // rows()[0]
//   batch.Start();                             // busy() while files run
//   ... hooks.finished(row, outcome, reason) posted -> batch.OnJobFinished(row, outcome, reason)
//   ... hooks.batchEnded(end) says what to do once the batch is over
//   batch.Cancel();                            // the Stop command
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_time_keeper.h"
#include "batch/file_list_entry.h"
#include "batch/output_name.h"
#include "convert/conversion_engine.h"
#include "convert/progress_sink.h"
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
// Every name is made to fit `longest` bytes (see FittedName), the stem
// giving way.
std::string FirstFreeName(const std::string& name, const std::function<bool(const std::string&)>& taken,
                          size_t longest = kLongestName);

// The unique form of `outputName` among `rows`: the name itself when no row
// has it, else "name (2).ext", "name (3).ext", ... (the first free one).
std::string UniqueOutputName(const std::vector<FileListEntry>& rows, const std::string& outputName);

// Row p's output name; when in `folder` that would name an input of the
// batch (any of `rows`), or is longer than `longest`, the first free name
// that fits and names neither an input nor another row's output.
std::string NameOffInputs(const std::vector<FileListEntry>& rows, size_t p, const std::string& folder,
                          size_t longest = kLongestName);

// Whether a Start that leaves done rows alone converts the row: every row
// but a Completed one whose output is still where it was written (a
// Completed row whose output has gone is converted again). `outputFolder`
// is where a row without a recorded output path writes.
bool WantsConverting(const FileListEntry& row, const std::string& outputFolder);

class BatchRunner {
public:
    // An engine for a lane whose video encoder runs `encoderThreads`
    // threads (0: the encoder's own count).
    using EngineMaker = std::function<std::unique_ptr<ConversionEngine>(int32_t encoderThreads)>;

    struct Hooks {
        // Engines' threads, each with the row it concerns (see
        // ProgressSink::Hooks): text 143, the file's end, every report.
        std::function<void(size_t row, const std::string& text)> progressText = nullptr;
        std::function<void(size_t row, Outcome outcome, const std::string& reason)> finished = nullptr;
        std::function<void(size_t row, const ProgressDetail& detail)> detail = nullptr;
        // Something the user should know of a file that still converts
        // ("without subtitles: ..."), and what was done to its pictures
        // ("deinterlaced, cropped 0:0:240:240", once before its first pass).
        std::function<void(size_t row, const std::string& text)> warning = nullptr;
        std::function<void(size_t row, const std::string& words)> note = nullptr;
        // Owner's thread. Texts 145 ("Opening...") and 144 ("Convert
        // Failed.") for the status line.
        std::function<void(const std::string& text)> statusLine = nullptr;
        // A row's status (or output name) has changed.
        std::function<void(size_t row)> rowChanged = nullptr;
        // A row's conversion has started (it is Converting now).
        std::function<void(size_t row)> rowStarted = nullptr;
        // The batch has ended; busy() is already false.
        std::function<void(const BatchEnd&)> batchEnded = nullptr;
    };

    BatchRunner(const settings::DeviceProfile& profile, EngineMaker makeEngine, Hooks hooks,
                ProgressSink::Clock clock = ProgressSink::SteadyNow);
    // Stops the running files and waits for their engines.
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // The settings for files started from now on (a change during a batch
    // applies to the files that start after it).
    void SetSettings(const settings::ConversionSettings& s) { settings_ = s; }
    const settings::ConversionSettings& settings() const { return settings_; }

    // How many files run at once (at least 1) and their encoders' threads.
    // Takes effect at once when no batch runs, else at the next Start.
    void SetLanes(size_t lanes, int32_t encoderThreads);
    size_t lanes() const { return lanes_.size(); }
    // Whether failure reports show their -1 % in the status texts.
    void ShowFailurePercent(bool show);

    // Rows. Adding is allowed at any time (rows added during a batch are
    // converted in the same batch); the output name is made unique among
    // the rows. Removing, moving and clearing are refused (false) while a
    // batch runs.
    //
    // An output is never written over an input of the batch (the same file
    // by device and inode, however its path is spelt): a row whose output
    // path names one when it starts takes the next free name instead, and
    // so does a running file when a row added meanwhile names its output.
    const std::vector<FileListEntry>& rows() const { return rows_; }
    size_t AddFile(const std::string& inputPath);
    size_t AddRow(FileListEntry row);
    bool RemoveRow(size_t index);
    // What is chosen for a row over the settings (see row_choice.h);
    // refused (false) while its file converts.
    bool SetRowOptions(size_t index, RowOptions options);
    // Something the row's running file said of itself (a warning or note
    // the hooks handed over), on the owner's thread; kept with the row
    // until its next conversion starts.
    void AddNote(size_t index, std::string text);
    bool MoveRow(size_t from, size_t to);
    bool Clear();

    // Which rows a Start takes: every row, or only those WantsConverting
    // says (the others keep their status and are not part of the batch).
    // Rows added while the batch runs are always taken.
    enum class StartRows { Every, NotDone };
    // Starts the batch at the first row it takes, a row on every lane. Does
    // nothing when the list is empty or a batch runs. After a Stop() that
    // came before it, every row that waits is canceled and the batch ends.
    void Start(StartRows which = StartRows::Every);
    // The row waits again as if it had never been tried (its status goes),
    // so that the next Start takes it. Refused (false) while a batch runs.
    bool ResetRow(size_t index);
    // The Stop command: every running file stops at its next progress
    // report ("Canceled") and no further row starts; the rows after them
    // that were never tried become "Canceled" too. Does nothing when idle.
    void Cancel();
    // The same as a signal handler may give it (lock-free stores only),
    // also before Start: it holds until the batch it stops has ended.
    void Stop();
    bool stopping() const { return stopping_.load(); }
    // The finish notification of a running row, on the owner's thread,
    // with the failure's reason the sink handed over.
    void OnJobFinished(size_t row, Outcome outcome, std::string failure = {});
    // Pause and resume: every running file waits at its next progress
    // report, and so does each file started while paused. Stop works while
    // paused (and lifts the pause); the end of a batch lifts it too.
    // Ignored when idle.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }

    bool busy() const { return busy_; }
    // The rows converting now, in their order.
    std::vector<size_t> RunningRows() const;
    // The latest percentage a running row reported (0 before its first).
    int32_t PercentOf(size_t row) const;
    // Where each row stands for the time left: rows this batch has ended
    // are done (completed) or out, running rows run, the rest wait.
    std::vector<RowStage> Stages() const;
    int32_t failedToStart() const { return failed_; }
    // A lane's progress sink (lane 0 is there from the start).
    ProgressSink& sink(size_t lane = 0);

private:
    struct Lane;
    void MakeLanes(size_t count, int32_t encoderThreads);
    // Starts the next row that can start on `lane`; false when none did.
    bool StartNext(Lane& lane);
    bool TryStart(Lane& lane, size_t p);
    void SetStatus(size_t p, RowStatus status, std::string failure = {});
    void KeepRunningOutputsOff(const FileListEntry& added);
    // The folder of `output` when it is a device's folder that was missing
    // and is made now; else empty.
    std::string MakeDeviceFolder(const std::string& output) const;
    // The lane's made folder goes again when nothing went into it.
    void DropMadeFolder(Lane& lane);
    void EndIfIdle();
    bool LeftOut(size_t p) const { return p < leftOut_.size() && leftOut_[p]; }
    int32_t Count() const { return static_cast<int32_t>(rows_.size()); }

    const settings::DeviceProfile& profile_;
    EngineMaker makeEngine_;
    Hooks hooks_;
    ProgressSink::Clock clock_;
    settings::ConversionSettings settings_;
    std::vector<FileListEntry> rows_;
    std::vector<std::unique_ptr<Lane>> lanes_;  // changed only while idle: Stop() reads it
    size_t wantedLanes_ = 1;
    int32_t wantedThreads_ = 0;
    int32_t laneThreads_ = 0;
    bool showFailurePercent_ = true;
    size_t next_ = 0;  // the next row to start
    std::vector<bool> leftOut_;  // rows this batch does not take, by position
    bool busy_ = false;
    bool paused_ = false;
    int32_t failed_ = 0;       // failed to start
    int32_t converted_ = 0;
    int32_t failedLater_ = 0;  // failed after starting
    int32_t started_ = 0;      // rows started in this batch
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> stopping_{false};
};

}  // namespace engine
