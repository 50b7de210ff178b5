#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "batch/disc_rows.h"
#include "batch/escaped_name.h"
#include "cli/help_text.h"
#include "cli/result_line.h"
#include "cli/run.h"
#include "cli/title_list.h"
#include "convert/picture_choice.h"
#include "convert/statistics_file.h"
#include "devices/ipod_library.h"
#include "settings/settings_file.h"
#include "settings/version.h"

namespace cli {

namespace {

// A path made absolute against the working folder; nothing when that
// folder cannot be known (it was removed).
std::optional<std::string> Absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    return full.string();
}

// The settings of the run: a settings file named on the command line must
// be one; the program's own gives the defaults when it is not. Nothing
// (after saying why) when the named one is none.
std::optional<settings::ConversionSettings> RunSettings(const settings::DeviceProfile& profile,
                                                        const RunPlan& plan) {
    if (!plan.options.settingsFile)
        return settings::ReadSettings(profile, settings::SettingsFilePath(profile, settings::ExecutableDir()),
                                      settings::DocumentsFolder());
    media::ResultOr<settings::ConversionSettings> read =
        settings::ReadNamedSettings(profile, *plan.options.settingsFile, settings::DocumentsFolder());
    if (!read.ok()) {
        std::cerr << plan.program << ": --settings: " << engine::EscapedName(*plan.options.settingsFile) << ": "
                  << read.result.reason << "\n";
        return std::nullopt;
    }
    return std::move(read.value);
}

}  // namespace

std::variant<RunPlan, int> ParseRun(const settings::DeviceProfile& profile, const std::vector<std::string>& args) {
    RunPlan plan;
    plan.program = std::string(profile.programName) + "-cli";
    CliOptions& options = plan.options;
    if (auto error = ParseArguments(profile, args, options)) {
        std::cerr << plan.program << ": " << *error << "\n" << ShortUsage(profile);
        return 2;
    }
    if (options.help) {
        std::cout << UsageText(profile);
        return 0;
    }
    if (options.version) {
        std::cout << settings::VersionLine(plan.program) << "\n";
        return 0;
    }
    if (options.inputs.empty()) {
        std::cerr << ShortUsage(profile);
        return 2;
    }
    // What killed runs of these programs left in the temporary folder.
    engine::RemoveStaleStatistics();
    // Only the folder this run writes into is made (below): with -o, not
    // the one of the settings.
    std::optional<settings::ConversionSettings> s = RunSettings(profile, plan);
    if (!s) return 2;
    plan.settings = *s;
    plan.settings.shutdown = 0;
    if (options.outputFolder) {
        const std::optional<std::string> folder = Absolute(*options.outputFolder);
        if (!folder) {
            std::cerr << plan.program << ": the working folder is gone: -o needs a full path\n";
            return 2;
        }
        plan.settings.outputFolder = settings::WithTrailingSlash(*folder);
    }
    RunOptions run;
    std::optional<std::string> refusal = ApplyOptions(profile, options, plan.settings);
    if (!refusal) refusal = ApplyRunOptions(options, run);
    if (refusal) {
        std::cerr << plan.program << ": " << *refusal << "\n";
        return 2;
    }
    // An iPod that cannot take the files is found out before anything is converted.
    if (options.copyToIpod) {
        if (const media::Result ipod = engine::IpodRefusal(*options.copyToIpod); !ipod.ok()) {
            std::cerr << plan.program << ": --copy-to-ipod: " << engine::EscapedName(ipod.reason) << "\n";
            return 2;
        }
    }
    for (const std::string& file : ExpandInputs(options.inputs)) {
        const std::optional<std::string> full = Absolute(file);
        if (!full) {
            std::cerr << plan.program << ": the working folder is gone: " << engine::EscapedName(file)
                      << " needs a full path\n";
            return 2;
        }
        plan.files.push_back(*full);
    }
    if (plan.files.empty()) {
        std::cerr << plan.program << ": no input files\n";
        return 2;
    }
    if (options.listTitles) return ListTitles(plan.files, std::cout, std::cerr);
    // On discs --title chooses their titles.
    const bool discs = std::all_of(plan.files.begin(), plan.files.end(),
                                   [](const std::string& f) { return disc::FindDisc(f).has_value(); });
    if (discs && options.title) {
        const std::optional<disc::TitleSelection> titles = disc::ParseTitleSelection(*options.title);
        if (!titles) {
            std::cerr << plan.program << ": --title takes main, all, episodes or title numbers (2 or 1,3) for a disc\n";
            return 2;
        }
        plan.titles = *titles;
        options.title.reset();
    }
    for (const std::string& file : plan.files) {
        media::ResultOr<std::vector<engine::FileListEntry>> rows = engine::InputRows(file, plan.titles);
        if (!rows.ok()) {
            std::cerr << plan.program << ": --title: " << FailureLine(file, rows.result.reason) << "\n";
            return 2;
        }
        for (engine::FileListEntry& row : rows.value) plan.rows.push_back(std::move(row));
    }
    refusal = ApplyFactOptions(options, plan.rows.size(), plan.facts);
    if (!refusal) refusal = ApplyTrackOptions(options, plan.rows.size(), plan.tracks);
    if (refusal) {
        std::cerr << plan.program << ": " << *refusal << "\n";
        return 2;
    }
    // An explicit crop is checked against each input's picture before
    // anything is converted (an input whose pictures cannot be read fails
    // as it would without it).
    if (plan.settings.cropEdges) {
        for (const std::string& f : plan.files) {
            if (auto cropRefusal = engine::InputCropRefusal(*plan.settings.cropEdges, f)) {
                std::cerr << plan.program << ": --crop: " << FailureLine(f, *cropRefusal) << "\n";
                return 2;
            }
        }
    }
    if (!settings::PrepareOutputFolder(profile, plan.settings.outputFolder)) {
        std::cerr << plan.program << ": cannot create the output folder "
                  << engine::EscapedName(plan.settings.outputFolder) << "\n";
        return 1;
    }
    plan.live = !options.quiet && ::isatty(STDERR_FILENO);
    plan.lines = !options.quiet && !plan.live;
    plan.jobs = engine::PlanJobsHere({run.jobs, run.encoderThreads, plan.rows.size()});
    if (plan.jobs.cutForMemory && !options.quiet)
        std::cerr << plan.program << ": converting " << plan.jobs.jobs << (plan.jobs.jobs == 1 ? " file" : " files")
                  << " at once: half of the available memory holds no more at "
                  << (engine::kPeakBytesOfOneJob >> 20) << " MiB each\n";
    return plan;
}

}  // namespace cli
