/*
 * Drives real conversions from the test's thread. ConvertOne feeds one file through an engine and
 * collects its finish notifications. BatchDriver runs a whole BatchRunner and turns the worker
 * threads' progress and finish callbacks into a queue that the test thread drains. Both share
 * state with worker threads only under a mutex and wake the waiting test thread through a
 * condition variable. Every wait is bounded by kHangGuard, and past it Hung aborts the program;
 * DecodesCleanly checks an output with the ffmpeg tool.
 */
#include "tests/support/conversion_harness.h"

#include <cstdio>
#include <cstdlib>

#include "convert/conversion_worker.h"
#include "tests/support/test_support.h"

namespace testing_support {

void Hung(const char* what) {
    std::fprintf(stderr, "HUNG: %s did not end within %lld s\n", what,
                 static_cast<long long>(kHangGuard.count()));
    // The flush gets the message out first, because abort ends the process without flushing stdio
    // streams or running destructors.
    std::fflush(stderr);
    std::abort();
}

::testing::AssertionResult DecodesCleanly(const std::filesystem::path& file) {
    std::string out;
    // With -v error only errors are printed and the null muxer writes no file, so any captured
    // text or a non-zero exit counts as not clean.
    const int rc = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"}, &out);
    if (rc == 0 && out.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " does not decode cleanly:\n" << out;
}

std::vector<FileEnd> ConvertOne(engine::ConversionEngine& engine, const std::string& input,
                                const std::string& output, const settings::JobParams& params,
                                const OnDetail& onDetail, const std::function<void()>& afterFinish) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<FileEnd> ends;
    engine::ProgressSink* self = nullptr;
    // The sink's first callback is left empty. The second takes finish notifications and the third
    // takes progress details, and both run on the worker's thread.
    engine::ProgressSink sink({nullptr,
                               [&](engine::Outcome outcome, int32_t, const std::string& reason) {
                                   {
                                       std::lock_guard lock(m);
                                       ends.push_back({outcome, reason});
                                       cv.notify_one();
                                   }
                                   // Runs after the lock is released, so afterFinish may block
                                   // without holding m while the test thread waits on it.
                                   if (afterFinish) afterFinish();
                               },
                               [&](const engine::ProgressDetail& d) {
                                   if (onDetail) onDetail(*self, d);
                               }});
    // The detail callback hands onDetail the sink itself, which exists only once constructed. self
    // is filled in before Start, so no progress call sees it null.
    self = &sink;
    if (!engine.OpenInput(input).ok() || !engine.Start(output, params, sink).ok()) {
        // End runs even when OpenInput or Start failed; no notification is expected then, so the
        // result is empty.
        engine.End();
        return {};
    }
    {
        std::unique_lock lock(m);
        // Waits only for the first notification; any later ones are still collected until End
        // returns.
        if (!cv.wait_for(lock, kHangGuard, [&] { return !ends.empty(); })) Hung("the file");
    }
    // Whatever the worker still says comes before its thread ends.
    engine.End();
    std::lock_guard lock(m);
    return ends;
}

BatchDriver::BatchDriver(const settings::DeviceProfile& profile, OnRowDetail onDetail, OnRunning onRunning)
    : BatchDriver(profile, nullptr, nullptr, std::move(onDetail), std::move(onRunning)) {}

BatchDriver::BatchDriver(const settings::DeviceProfile& profile, engine::ConversionEngine& engine,
                         OnRowDetail onDetail, OnRunning onRunning)
    : BatchDriver(profile, nullptr, &engine, std::move(onDetail), std::move(onRunning)) {}

// Both public constructors delegate here with no owned engine. Without an engine, each lane is a
// WorkerEngine of the profile's kind with the lane's thread count; with one, every lane wraps that
// engine through LanesOf.
BatchDriver::BatchDriver(const settings::DeviceProfile& profile, std::unique_ptr<engine::ConversionEngine> own,
                         engine::ConversionEngine* engine, OnRowDetail onDetail, OnRunning onRunning)
    : ownEngine_(std::move(own)),
      batch_(profile,
             engine != nullptr ? LanesOf(*engine)
                               : engine::BatchRunner::EngineMaker([&profile](int32_t threads) {
                                     return std::make_unique<engine::WorkerEngine>(profile.kind, threads);
                                 }),
             {nullptr,
              [this](size_t row, engine::Outcome outcome, const std::string& reason) {
                  {
                      std::lock_guard lock(mutex_);
                      // Finishes are queued with their row, and Run handles them one at a time in
                      // arrival order.
                      finishes_.push_back({outcome, reason, row});
                  }
                  wake_.notify_all();
              },
              [this, onDetail, onRunning](size_t row, const engine::ProgressDetail& d) {
                  if (onDetail) onDetail(row, d);
                  // runningSeen_ starts at SIZE_MAX, so row 0 counts as new too, and later
                  // progress of the same row does not stop the worker again.
                  if (onRunning && row != runningSeen_) {
                      runningSeen_ = row;
                      std::unique_lock lock(mutex_);
                      running_ = row;
                      wake_.notify_all();
                      // The worker waits here, with the mutex released, until Run has called
                      // onRunning_ for this row and cleared running_.
                      wake_.wait(lock, [this] { return !running_; });
                  }
              }}),
      onRunning_(std::move(onRunning)) {}

void BatchDriver::Run(const OnFinished& onFinished) {
    // One deadline covers the whole batch, not one per file.
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    batch_.Start();
    while (batch_.busy()) {
        FileEnd finish;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, giveUp, [this] { return !finishes_.empty() || running_; }))
                Hung("the batch");
            if (running_) {
                // Unlocked during onRunning_, so finish notifications from worker threads can
                // still be queued meanwhile.
                lock.unlock();
                onRunning_(*running_);
                lock.lock();
                running_.reset();
                // Clearing running_ and notifying releases the worker waiting in the detail
                // callback.
                wake_.notify_all();
                continue;
            }
            finish = finishes_.front();
            finishes_.pop_front();
        }
        if (onFinished) onFinished(finish.row);
        // OnJobFinished gets the row, outcome and reason as the worker gave them, so all of the
        // BatchRunner's bookkeeping for a finish happens on this thread.
        batch_.OnJobFinished(finish.row, finish.outcome, finish.reason);
    }
    // By now every worker has ended: a notification still here came after
    // its file's own one, and would have been taken for the next file's.
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(finishes_.empty()) << "a file gave more than one finish notification";
}

std::vector<std::string> BatchDriver::Statuses() const {
    std::vector<std::string> out;
    // Gives one status text per row, in the batch's row order.
    for (const engine::FileListEntry& row : batch_.rows()) out.emplace_back(engine::StatusText(row.status));
    return out;
}

}  // namespace testing_support
