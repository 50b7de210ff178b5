// Real conversions driven the way the desktop and the command line drive
// them, for the engine's tests: one file through an engine, or a whole
// batch, each waited for on the test's thread with a guard against hangs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_runner.h"
#include "convert/conversion_engine.h"
#include "convert/progress_sink.h"
#include "tests/support/engine_ref.h"
#include "settings/settings.h"

namespace testing_support {

// Longer than any conversion here takes even under the sanitizers: one not
// over by then is taken as hung, and the test program ends at once (a hung
// worker thread could not be joined).
inline constexpr std::chrono::seconds kHangGuard{90};

[[noreturn]] void Hung(const char* what);

// Whether ffmpeg decodes `file` without a word.
::testing::AssertionResult DecodesCleanly(const std::filesystem::path& file);

// One finish notification of a file.
struct FileEnd {
    engine::Outcome outcome = engine::Outcome::Failed;
    std::string reason;
    size_t row = 0;  // in a batch: the row that ended
};

// Runs on the worker's thread at every progress call; may ask the sink to stop.
using OnDetail = std::function<void(engine::ProgressSink& sink, const engine::ProgressDetail&)>;

// Converts `input` into `output` with `engine` as a batch does (OpenInput,
// Start, the wait for the finish notification, End). Returns every finish
// notification the file gave, in order; none when it could not start.
// `afterFinish` runs on the worker's thread right after each notification.
std::vector<FileEnd> ConvertOne(engine::ConversionEngine& engine, const std::string& input,
                                const std::string& output, const settings::JobParams& params,
                                const OnDetail& onDetail = nullptr,
                                const std::function<void()>& afterFinish = nullptr);

// A batch of an engine driven on the test's thread the way the command line
// drives it.
class BatchDriver {
public:
    // Runs on the worker's thread at every progress call.
    using OnRowDetail = std::function<void(size_t row, const engine::ProgressDetail&)>;
    // Runs on the test's thread when a file has finished, before the batch
    // goes on to the next row.
    using OnFinished = std::function<void(size_t row)>;
    // Runs on the test's thread at the first progress of each file, while
    // that file's worker waits for it.
    using OnRunning = std::function<void(size_t row)>;

    // A batch of the real worker engine of the profile's device.
    BatchDriver(const settings::DeviceProfile& profile, OnRowDetail onDetail, OnRunning onRunning = nullptr);
    BatchDriver(const settings::DeviceProfile& profile, engine::ConversionEngine& engine, OnRowDetail onDetail,
                OnRunning onRunning = nullptr);

    engine::BatchRunner& batch() { return batch_; }
    // Starts the batch and waits until it has ended; fails the test when a
    // file gave more than its one finish notification.
    void Run(const OnFinished& onFinished);
    std::vector<std::string> Statuses() const;

private:
    BatchDriver(const settings::DeviceProfile& profile, std::unique_ptr<engine::ConversionEngine> own,
                engine::ConversionEngine* engine, OnRowDetail onDetail, OnRunning onRunning);

    std::unique_ptr<engine::ConversionEngine> ownEngine_;  // the engine when the driver made it
    engine::BatchRunner batch_;
    OnRunning onRunning_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<FileEnd> finishes_;
    std::optional<size_t> running_;
    size_t runningSeen_ = SIZE_MAX;  // worker's thread only
};

}  // namespace testing_support
