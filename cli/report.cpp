#include <iostream>

#include "batch/stop_signals.h"
#include "cli/device_steps.h"
#include "cli/result_line.h"
#include "cli/run.h"

namespace cli {

int Report(const RunPlan& plan, const RunOutcome& outcome) {
    bool anyFailed = false;
    for (const engine::FileListEntry& row : outcome.rows) {
        // A stopped file names its output only when it left one, or kept
        // the earlier file of that name ("Canceled: the earlier output was
        // kept").
        const bool named = row.status != engine::RowStatus::Canceled || row.outputWritten || row.earlierKept;
        std::cout << ResultLine(row.record.inputPath,
                                named ? engine::OutputPathOf(row, plan.settings.outputFolder) : std::string(),
                                engine::StatusWords(row))
                  << "\n";
        if (row.status != engine::RowStatus::Completed) anyFailed = true;
    }
    std::cout.flush();
    // The exit status after a stop: the shell's 128 + the signal's number
    // (130 for Ctrl+C, 143 for SIGTERM, 129 for a closed terminal).
    auto stopped = [] { return engine::StopSignals::First() != 0; };
    if (outcome.stopped) return 128 + engine::StopSignals::First();
    // The same steps as the desktop's "Next step" choice, after a batch that
    // was not stopped.
    const StepOutput stepOutput{plan.live, plan.options.quiet};
    int step = 0;
    if (plan.options.copyToPsp)
        step = CopyOutputsToPsp(*plan.options.copyToPsp,
                                engine::ConvertedFiles(outcome.rows, plan.settings.outputFolder), stepOutput,
                                stopped);
    if (plan.options.copyToIpod)
        step = AddOutputsToIpod(*plan.options.copyToIpod,
                                engine::ConvertedPaths(outcome.rows, plan.settings.outputFolder), stepOutput,
                                stopped);
    if (stopped()) return 128 + engine::StopSignals::First();
    if (step != 0) return step;
    return anyFailed ? 1 : 0;
}

}  // namespace cli
