// The real engine behind the batch controller: each file converted on a
// worker thread of its own, one file at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "convert/conversion_engine.h"
#include "settings/settings.h"

namespace engine {

struct ConversionJob;

class WorkerEngine : public ConversionEngine {
public:
    // Converts for `device`. Its video encoders run on `encoderThreads`
    // threads (see VideoJobParams).
    explicit WorkerEngine(settings::DeviceKind device, int32_t encoderThreads = 0);
    ~WorkerEngine() override;
    void ChooseTracks(const media::TrackRequest& tracks) override { tracks_ = tracks; }
    void ChooseTitle(int32_t number, const std::string& name) override {
        title_ = number;
        titleName_ = name;
    }
    media::Result OpenInput(const std::string& inputPath) override;
    void SetFactEdits(const FactEdits& edits) override;
    media::Result Start(const std::string& outputPath, const settings::JobParams& params,
                        ProgressSink& sink) override;
    bool MoveOutput(const std::string& outputPath) override;
    void End() override;
    bool OutputWritten() const override { return outputWritten_; }
    bool EarlierOutputKept() const override { return earlierKept_; }

private:
    settings::DeviceKind device_;
    int32_t encoderThreads_;
    bool outputWritten_ = false;
    bool earlierKept_ = false;
    media::TrackRequest tracks_;
    int32_t title_ = 0;
    std::string titleName_;
    std::unique_ptr<ConversionJob> job_;
};

}  // namespace engine
