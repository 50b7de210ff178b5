// One run of a command-line program in three steps: the arguments read into
// a plan, the plan's files converted as a batch, and the report (result
// lines, the steps after the batch, the exit status).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "batch/batch_jobs.h"
#include "batch/file_list_entry.h"
#include "cli/options.h"
#include "convert/file_facts.h"
#include "disc/title_choice.h"
#include "media/track_choice.h"
#include "settings/settings.h"

namespace cli {

// What a run converts and how.
struct RunPlan {
    std::string program;             // "pelicast-cli"
    CliOptions options;
    settings::ConversionSettings settings;
    std::vector<std::string> files;  // full paths, in order
    disc::TitleSelection titles;     // which titles of a disc (--title on discs)
    std::vector<engine::FileListEntry> rows;  // the rows the files become, a disc's titles each a row
    engine::JobsPlan jobs;
    engine::FactEdits facts;         // what --title, --show, ... say of the one file
    media::TrackChoice tracks;       // what --audio-track, --subtitle-file, ... choose
    bool live = false;   // standard error is a terminal: one live line
    bool lines = false;  // a line per status text instead
};

// Reads and checks the arguments, makes the output folder: the plan, or the
// exit status when the run ends here (help, version, bad usage).
std::variant<RunPlan, int> ParseRun(const settings::DeviceProfile& profile, const std::vector<std::string>& args);

// How the batch went.
struct RunOutcome {
    std::vector<engine::FileListEntry> rows;
    bool stopped = false;  // a stop signal came
};

// Converts the plan's files; stops on the stop signals. Needs the stop
// signals caught (engine::StopSignals) with StopRunningBatch as their
// action.
RunOutcome RunBatch(const settings::DeviceProfile& profile, const RunPlan& plan);

// What the stop signals do inside their handler: the running batch stops.
void StopRunningBatch(int signalNumber);

// Prints the result lines, runs the steps after a batch that was not
// stopped; the exit status.
int Report(const RunPlan& plan, const RunOutcome& outcome);

}  // namespace cli
