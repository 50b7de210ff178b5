// The converter for the command line: converts the given files with the
// program's settings (overridden by options for this run) and prints one
// result line per file.
#include <csignal>
#include <iostream>

#include "batch/stop_signals.h"
#include "cli/run.h"

// Ctrl+C, a closed terminal and a polite kill are caught from the start,
// before the libraries start up: one that comes while the program is still
// getting ready cancels the batch as any other does.
ENGINE_CATCH_STOP_SIGNALS_AT_START;

namespace {

int Run(int argc, char** argv) {
    // Ctrl+C, a closed terminal and a polite kill all stop the batch the
    // same way, so that the files being written are finished as playable
    // movies. A file-size limit must fail the write, not end the program.
    engine::StopSignals stopSignals(cli::StopRunningBatch);
    std::signal(SIGXFSZ, SIG_IGN);
    const settings::DeviceProfile& profile = settings::ActiveProfile();
    auto parsed = cli::ParseRun(profile, std::vector<std::string>(argv + 1, argv + argc));
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const cli::RunPlan& plan = std::get<cli::RunPlan>(parsed);
    return cli::Report(plan, cli::RunBatch(profile, plan));
}

}  // namespace

// Nothing thrown ends the program without a word.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << settings::ActiveProfile().programName << "-cli: " << e.what() << "\n";
    } catch (...) {
        std::cerr << settings::ActiveProfile().programName << "-cli: the program failed\n";
    }
    return 1;
}
