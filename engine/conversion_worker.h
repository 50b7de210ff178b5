// The conversion of one input file into one MP4 file on a thread of its
// own. The owner (the batch) uses, for each file, on its own thread:
//   OpenJobInput -> fill the job's parameters -> StartConversion -> ... the
//   worker reports through the job's ProgressSink; its last report ends in
//   the sink's finish notification ... -> EndConversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/conversion_engine.h"
#include "engine/job.h"

namespace engine {

// Opens the job's input (the media source starts decoding). -1 when it
// cannot be opened, and for the PSP when it lacks pictures or sound;
// `reason` (when given) then tells why. After -1 call EndConversion.
int32_t OpenJobInput(ConversionJob& job, const std::string& inputPath, settings::DeviceKind device,
                     std::string* reason = nullptr);

// Starts the worker thread on the job, whose parameters are filled. -1 when
// the thread cannot be started.
int32_t StartConversion(ConversionJob& job, const std::string& outputPath, ProgressSink& sink);

// Waits for the worker thread to end and closes the job's input. Safe when
// nothing was started.
void EndConversion(ConversionJob& job);

// The real engine behind the batch controller: one job at a time. Its video
// encoders run on `encoderThreads` threads (see VideoJobParams).
class WorkerEngine : public ConversionEngine {
public:
    explicit WorkerEngine(settings::DeviceKind device, int32_t encoderThreads = 0)
        : device_(device), encoderThreads_(encoderThreads) {}
    ~WorkerEngine() override;
    int32_t OpenInput(const std::string& inputPath, std::string* reason = nullptr) override;
    int32_t Start(const std::string& outputPath, const settings::JobParams& params,
                  ProgressSink& sink) override;
    bool MoveOutput(const std::string& outputPath) override;
    void End() override;

private:
    settings::DeviceKind device_;
    int32_t encoderThreads_;
    std::unique_ptr<ConversionJob> job_;
};

}  // namespace engine
