// Progress of one file's conversion, as the worker reports it: the status
// line text, the one finish notification per file, and the stop request.
// No windowing code: the owner supplies callbacks and delivers them to its
// own thread (the desktop as a queued call, the command line in its loop).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "convert/outcome.h"

namespace engine {

// Status line texts (string table 143, 144, 145). `position` counts from 0.
std::string ProgressText(int32_t position, int32_t count, std::string_view name, int32_t percent);
std::string StartFailedText(int32_t position, int32_t count, std::string_view name);
std::string OpeningText(int32_t position, int32_t count, std::string_view name);

// What the worker knows of its progress besides the percentage; handed to
// the optional detail callback on every progress call.
struct ProgressDetail {
    int32_t percent = 0;
    int32_t passesLeft = 0;
    int64_t reachedTicks = 0;    // time of the latest output slot (or sound consumed)
    int64_t durationTicks = 0;   // the denominator of the percentage
    uint32_t framesOut = 0;      // output pictures of this pass
};

class ProgressSink {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Hooks {
        // Text 143, at most once a second and always at 100 %. Called on the
        // worker's thread: the owner must hand the text to its own thread.
        std::function<void(const std::string& text)> showStatus;
        // The file's end: how it ended; `value` is the reported failure
        // value (-1) or 0; `reason` what made the file fail, in words for
        // the user (empty when not known, and for the other ends). Called exactly once per started file, on the
        // worker's thread, as the worker's last call into the sink. The
        // owner must not block here waiting for the worker: post the
        // notification and handle it on its own thread.
        std::function<void(Outcome outcome, int32_t value, const std::string& reason)> finished;
        // Optional: every progress call with its details, on the worker's
        // thread, not throttled.
        std::function<void(const ProgressDetail&)> detail;
        // Optional: something the user should know of a file that still
        // converts ("without subtitles: film.srt: not a subtitle file"), on
        // the worker's thread.
        std::function<void(const std::string& text)> warning = nullptr;
    };
    // What the worker did to a file's pictures, in words ("deinterlaced,
    // cropped 0:0:240:240"), once before its first pass when it did
    // something; on the worker's thread.
    using NoteHook = std::function<void(const std::string& words)>;

    static std::chrono::milliseconds SteadyNow();

    explicit ProgressSink(Hooks hooks, Clock clock = SteadyNow);

    // Owner's thread: the row being converted and the row count, read by
    // the status text. The count may change while a file runs.
    void SetRow(int32_t position, int32_t count, std::string inputName);
    void SetRowCount(int32_t count);

    // The stop request. Set by the owner's Stop; cleared when the owner
    // starts a row's job; read by OnProgress. A lock-free store: safe in a
    // signal handler.
    void RequestCancel() { cancel_.store(true); }
    void ClearCancel() { cancel_.store(false); }
    bool CancelRequested() const { return cancel_.load(); }

    // Pause: while set, the worker waits inside its next progress call (not
    // in a completion or failure call) until the pause is lifted or a stop
    // is requested. It waits holding no lock of the owner's. Owner's thread.
    void SetPaused(bool paused);
    bool Paused() const;
    // True while the worker waits in a progress call.
    bool Holding() const { return holding_.load(); }

    // Worker's thread. `percent`: -1 failure, 0..99 progress, 100 done.
    // Returns false when the worker must stop (a stop was requested); the
    // worker looks at the answer for progress calls only.
    bool OnProgress(int32_t percent, int32_t passesLeft);
    // Worker's thread: the failure report (-1) with what caused it.
    void OnFailure(const std::string& reason, int32_t passesLeft);
    // Worker's thread: a warning (see Hooks::warning).
    void OnWarning(const std::string& text) {
        if (hooks_.warning) hooks_.warning(text);
    }
    // Owner's thread, before a file starts: the optional note hook.
    void SetNoteHook(NoteHook note) { note_ = std::move(note); }
    // Worker's thread: what was done to the file's pictures.
    void OnNote(const std::string& words);

    // Whether a failure report shows its -1 % in the status line (the
    // window's line does; the command line says why the file failed
    // instead). Set by the owner before a batch starts.
    void ShowFailurePercent(bool show) { showFailurePercent_.store(show); }

    // Worker's thread, just before a progress call: what the percentage
    // stands for. Feeds the detail callback of that call.
    void NoteDetail(int64_t reachedTicks, int64_t durationTicks, uint32_t framesOut);

private:
    bool Report(int32_t percent, int32_t passesLeft, const std::string& reason);
    void WaitWhilePaused();

    Hooks hooks_;
    NoteHook note_;
    Clock clock_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> showFailurePercent_{true};
    mutable std::mutex pauseMutex_;
    std::condition_variable resume_;
    bool paused_ = false;  // under pauseMutex_
    std::atomic<bool> holding_{false};
    std::optional<std::chrono::milliseconds> lastRefresh_;  // worker's thread only
    mutable std::mutex rowMutex_;
    int32_t position_ = 0;
    int32_t count_ = 0;
    std::string name_;
    ProgressDetail detail_;  // worker's thread only
};

}  // namespace engine
