/*
 * Builds the status line texts and carries one file's reports from the worker to the owner's
 * callbacks. The owner sets the row, the pause and the stop under a mutex or through atomics. Each
 * report goes through Report, which first waits out a pause for plain progress and throttles the
 * status text to once a second, always showing it at 100. It then passes the details on
 * unthrottled and tells the finish hook when the file failed, completed or was stopped.
 */
#include "convert/progress_sink.h"

#include <cstdio>

namespace engine {

namespace {
// The position is shown from 1: position 0, count 3 and "a.mkv" give "(1/3)  a.mkv  " before the
// percentage.
std::string Format(const char* pattern, int32_t position, int32_t count, std::string_view name) {
    std::string n(name);
    // Formats once with no buffer only to learn the length, then again into a string of that
    // length.
    int len = std::snprintf(nullptr, 0, pattern, position + 1, count, n.c_str());
    std::string out(static_cast<size_t>(len > 0 ? len : 0), '\0');
    // size() + 1 lets snprintf write its terminating zero into the byte that std::string keeps
    // past its end.
    std::snprintf(out.data(), out.size() + 1, pattern, position + 1, count, n.c_str());
    return out;
}
}  // namespace

std::string ProgressText(int32_t position, int32_t count, std::string_view name, int32_t percent) {
    return Format("(%d/%d)  %s  ", position, count, name) + std::to_string(percent) + "%";
}

std::string StartFailedText(int32_t position, int32_t count, std::string_view name) {
    return Format("(%d/%d) %s Conversion failed.", position, count, name);
}

std::string OpeningText(int32_t position, int32_t count, std::string_view name) {
    return Format("(%d/%d) %s Opening...", position, count, name);
}

std::chrono::milliseconds ProgressSink::SteadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

ProgressSink::ProgressSink(Hooks hooks, Clock clock)
    : hooks_(std::move(hooks)), clock_(std::move(clock)) {}

void ProgressSink::SetRow(int32_t position, int32_t count, std::string inputName) {
    std::lock_guard lock(rowMutex_);
    position_ = position;
    count_ = count;
    name_ = std::move(inputName);
}

void ProgressSink::SetRowCount(int32_t count) {
    std::lock_guard lock(rowMutex_);
    count_ = count;
}

void ProgressSink::NoteDetail(int64_t reachedTicks, int64_t durationTicks, uint32_t framesOut) {
    detail_.reachedTicks = reachedTicks;
    detail_.durationTicks = durationTicks;
    detail_.framesOut = framesOut;
}

void ProgressSink::SetPaused(bool paused) {
    {
        std::lock_guard lock(pauseMutex_);
        paused_ = paused;
    }
    resume_.notify_all();
}

bool ProgressSink::Paused() const {
    std::lock_guard lock(pauseMutex_);
    return paused_;
}

void ProgressSink::WaitWhilePaused() {
    std::unique_lock lock(pauseMutex_);
    // There is no wait when there is no pause or a stop is already asked for; holding_ marks the
    // wait for Holding().
    if (!paused_ || cancel_.load()) return;
    holding_.store(true);
    // A stop requested from a signal handler cannot wake the wait: it is
    // looked at again every so often.
    while (paused_ && !cancel_.load()) resume_.wait_for(lock, std::chrono::milliseconds(100));
    holding_.store(false);
}

bool ProgressSink::OnProgress(int32_t percent, int32_t passesLeft) { return Report(percent, passesLeft, {}); }

void ProgressSink::OnFailure(const std::string& reason, int32_t passesLeft) { Report(-1, passesLeft, reason); }

void ProgressSink::OnNote(const std::string& words) {
    if (note_) note_(words);
}

bool ProgressSink::Report(int32_t percent, int32_t passesLeft, const std::string& reason) {
    // Only progress below 100 waits out a pause; completion and failure reports go straight
    // through.
    if (percent >= 0 && percent < 100) WaitWhilePaused();
    const std::chrono::milliseconds now = clock_();
    // The first report starts the one-second clock, so the first status text comes a second later
    // unless the report is 100.
    if (!lastRefresh_) lastRefresh_ = now;
    const bool shown = percent >= 0 || showFailurePercent_.load();
    // With the last refresh at 5000 ms, a report at 5800 ms shows nothing; one at 6001 ms shows
    // the text and restarts the clock.
    if (shown && (now - *lastRefresh_ > std::chrono::milliseconds(1000) || percent == 100)) {
        lastRefresh_ = now;
        std::string text;
        {
            std::lock_guard lock(rowMutex_);
            text = ProgressText(position_, count_, name_, percent);
        }
        if (hooks_.showStatus) hooks_.showStatus(text);
    }
    if (hooks_.detail && percent >= 0 && percent < 100) {
        detail_.percent = percent;
        detail_.passesLeft = passesLeft;
        hooks_.detail(detail_);
    }
    const bool cancel = cancel_.load();
    // A stop is reported as Canceled only on a progress call below 100; a failure or a completion
    // is reported as such even with a stop pending.
    if (hooks_.finished) {
        if (percent < 0)
            hooks_.finished(Outcome::Failed, percent, reason);
        else if (percent == 100)
            hooks_.finished(Outcome::Completed, 0, {});
        else if (cancel)
            hooks_.finished(Outcome::Canceled, 0, {});
    }
    return !cancel;
}

}  // namespace engine
