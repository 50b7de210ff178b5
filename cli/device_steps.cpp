/*
 * Runs the steps that hand a batch's outputs to a player from the command line. Each step passes
 * the engine's status texts through a StatusPrinter onto standard error and passes the stop check
 * on. It then lists the handed-over files on standard output and returns 130 when stopped, 1 when
 * failed, else 0.
 */
#include "cli/device_steps.h"

#include <filesystem>
#include <iostream>

#include "batch/escaped_name.h"
#include "devices/ipod_library.h"
#include "devices/psp_copy.h"

namespace cli {

namespace {

// The status texts of a step on standard error. A progress text ("<verb>
// <file>... <p>%") redraws the line on a terminal; elsewhere only each
// file's first one is written, so a log gets one line per file.
class StatusPrinter {
public:
    StatusPrinter(StepOutput output, std::string verb) : output_(output), verb_(std::move(verb)) {}

    void operator()(const std::string& text) {
        // A text equal to the last one shown writes nothing, and in quiet mode no text is written
        // at all.
        if (output_.quiet || text == shown_) return;
        const size_t dots = text.rfind("... ");
        const bool progress = text.rfind(verb_, 0) == 0 && dots != std::string::npos && text.back() == '%';
        // On a log, a progress text whose part before "... " begins the last text shown is
        // skipped: after "Copying a.mp4... 0%", "Copying a.mp4... 40%" is dropped.
        if (!output_.live && progress && shown_.rfind(text.substr(0, dots), 0) == 0) return;
        // The texts hold file names.
        const std::string shown = engine::EscapedName(text);
        // On a terminal, \r returns to the start of the line and ESC [K clears whatever a longer
        // earlier text left. A progress text gets no newline, so the next text overwrites it.
        if (output_.live)
            std::cerr << "\r" << shown << "\x1b[K" << (progress ? "" : "\n") << std::flush;
        else
            std::cerr << shown << "\n";
        // The raw text is kept, not the escaped one, because the next raw text is compared with
        // it.
        shown_ = text;
    }

private:
    StepOutput output_;
    std::string verb_;
    std::string shown_;
};

}  // namespace

int CopyOutputsToPsp(const std::string& volume, const std::vector<engine::ConvertedFile>& files,
                     StepOutput output, std::function<bool()> stopRequested) {
    StatusPrinter print(output, "Copying ");
    engine::PspCopyHooks hooks;
    hooks.status = [&](const std::string& text) { print(text); };
    hooks.stopRequested = std::move(stopRequested);
    const engine::PspCopyResult copy = engine::CopyToPsp(volume, files, hooks);
    // Quiet mode shows no status texts, so the failure's reason is written here instead.
    if (output.quiet && copy.end == engine::PspCopyResult::End::Failed)
        std::cerr << engine::EscapedName(copy.failure.reason) << "\n";
    for (const std::string& target : copy.targets) std::cout << "copied\t" << engine::EscapedName(target) << "\n";
    std::cout.flush();
    if (copy.end == engine::PspCopyResult::End::Canceled) return 130;
    return copy.end == engine::PspCopyResult::End::Failed ? 1 : 0;
}

int AddOutputsToIpod(const std::string& ipod, const std::vector<std::string>& files,
                     StepOutput output, std::function<bool()> stopRequested) {
    StatusPrinter print(output, "Adding ");
    std::string last;
    engine::LibraryRunHooks hooks;
    hooks.status = [&](const std::string& text) {
        last = text;
        print(text);
    };
    hooks.stopRequested = std::move(stopRequested);
    engine::IpodLibrary library(ipod);
    const engine::LibraryRunResult run = engine::AddToMediaLibrary(library, files, hooks);
    // last holds the final status text the run gave; in quiet mode it is written here as the
    // failure's only word.
    if (output.quiet && run.end == engine::LibraryRunResult::End::Failed)
        std::cerr << engine::EscapedName(last) << "\n";
    for (const std::string& file : run.files) std::cout << "added\t" << engine::EscapedName(file) << "\n";
    for (const std::string& file : run.present)
        std::cout << engine::AlreadyThereText(library.Name()) << "\t" << engine::EscapedName(file) << "\n";
    std::cout.flush();
    if (run.end == engine::LibraryRunResult::End::Canceled) return 130;
    return run.end == engine::LibraryRunResult::End::Failed ? 1 : 0;
}

}  // namespace cli
