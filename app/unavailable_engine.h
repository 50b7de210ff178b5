// A conversion engine for builds in which the converter is missing: every
// file fails to open, so the list says "Failed" instead of pretending.
#pragma once

#include "engine/conversion_engine.h"

namespace app {

class UnavailableEngine : public engine::ConversionEngine {
public:
    int32_t OpenInput(const std::string&) override { return -1; }
    int32_t Start(const std::string&, const settings::JobParams&, engine::ProgressSink&) override {
        return -1;
    }
    void End() override {}
};

}  // namespace app
