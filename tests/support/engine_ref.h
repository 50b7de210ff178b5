// A lane's engine that is another engine itself, for tests that drive one
// engine of their own through a batch runner of one lane.
#pragma once

#include <memory>

#include "batch/batch_runner.h"
#include "convert/conversion_engine.h"

namespace testing_support {

class EngineRef : public engine::ConversionEngine {
public:
    explicit EngineRef(engine::ConversionEngine& engine) : engine_(engine) {}
    void ChooseTracks(const media::TrackRequest& tracks) override { engine_.ChooseTracks(tracks); }
    media::Result OpenInput(const std::string& inputPath) override { return engine_.OpenInput(inputPath); }
    void SetFactEdits(const engine::FactEdits& edits) override { engine_.SetFactEdits(edits); }
    media::Result Start(const std::string& outputPath, const settings::JobParams& params,
                        engine::ProgressSink& sink) override {
        return engine_.Start(outputPath, params, sink);
    }
    bool MoveOutput(const std::string& outputPath) override { return engine_.MoveOutput(outputPath); }
    void End() override { engine_.End(); }
    bool OutputWritten() const override { return engine_.OutputWritten(); }
    bool EarlierOutputKept() const override { return engine_.EarlierOutputKept(); }

private:
    engine::ConversionEngine& engine_;
};

// Lanes that all convert with `engine` (one lane at a time).
inline engine::BatchRunner::EngineMaker LanesOf(engine::ConversionEngine& engine) {
    return [&engine](int32_t) { return std::make_unique<EngineRef>(engine); };
}

}  // namespace testing_support
