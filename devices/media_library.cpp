/*
 * Runs a list of files through a MediaLibrary connection and turns each outcome into status texts
 * and a LibraryRunResult. AddToMediaLibrary connects once, calls AddFile for each file in order,
 * and calls Finish once after the loop, which is what makes the handed files count. NoMediaLibrary
 * stands for a system without a library and fails Connect with ENODEV.
 */
#include "devices/media_library.h"

#include <cerrno>
#include <filesystem>

#include "devices/psp_copy.h"

namespace engine {

std::string NoMediaLibrary::UnavailableReason() const {
    return "No media library service that accepts files is available on this system.";
}

media::ResultOr<std::unique_ptr<MediaLibraryConnection>> NoMediaLibrary::Connect() {
    std::string reason = UnavailableReason();
    // Precondition: the reason is not empty. "…on this system." becomes "…on this system", so
    // "Stopped: " + reason + "." ends in exactly one full stop.
    reason.pop_back();  // the status text adds its own full stop
    return {media::Result::Failure(ENODEV, std::move(reason))};
}

std::string AddingText(std::string_view file, std::string_view name, int32_t percent) {
    return "Adding " + std::string(file) + " to the " + std::string(name) + "... " +
           std::to_string(percent) + "%";
}

namespace {

// One is singular; zero and every other count are plural, so 0 gives "0 files".
std::string Files(int32_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

}  // namespace

std::string AddedText(int32_t count, std::string_view name, const std::vector<std::string>& present) {
    std::string text = "Added " + Files(count) + " to the " + std::string(name);
    // With titles of files already held, the text ends in the last title and has no full stop.
    if (present.empty()) return text + ".";
    text += "; " + std::to_string(present.size()) + " already on it: ";
    for (size_t i = 0; i < present.size(); ++i) text += (i ? ", " : "") + present[i];
    return text;
}

std::string AlreadyThereText(std::string_view name) { return "already on the " + std::string(name); }

LibraryRunResult AddToMediaLibrary(MediaLibrary& library, const std::vector<std::string>& files,
                                   const LibraryRunHooks& hooks) {
    LibraryRunResult result;
    auto status = [&](const std::string& text) {
        if (hooks.status) hooks.status(text);
    };
    auto stop = [&](media::Result failure) {
        result.end = LibraryRunResult::End::Failed;
        result.failure = std::move(failure);
        status("Stopped: " + result.failure.reason + ".");
    };
    const std::string name = library.Name();
    // No files: no connection is opened, and the text is "Added 0 files to the <name>."
    if (files.empty()) {
        status(AddedText(0, name));
        return result;
    }
    media::ResultOr<std::unique_ptr<MediaLibraryConnection>> connected = library.Connect();
    std::unique_ptr<MediaLibraryConnection> connection = std::move(connected.value);
    // A connect that reports success but yields no connection is still a failure, with ENODEV, and
    // with a reason built from the name when the library gave none.
    if (!connected.ok() || !connection) {
        const int error = connected.ok() ? ENODEV : connected.result.error;
        stop(media::Result::Failure(error, connected.result.reason.empty() ? "the " + name + " could not be reached"
                                                                            : connected.result.reason));
        return result;
    }

    // Only files that AddFile reported as Added; they become result.files only after Finish
    // succeeds.
    std::vector<std::string> handed;
    for (const std::string& file : files) {
        const std::string shown = std::filesystem::path(file).filename().string();
        FileCopyHooks copyHooks;
        copyHooks.progress = [&](uint64_t done, uint64_t total) {
            status(AddingText(shown, name, CopyPercent(done, total)));
        };
        copyHooks.stopRequested = hooks.stopRequested;
        const LibraryAddOutcome outcome = connection->AddFile(file, copyHooks);
        if (outcome.result == LibraryAddOutcome::Result::Added) {
            handed.push_back(file);
            continue;
        }
        if (outcome.result == LibraryAddOutcome::Result::AlreadyThere) {
            result.present.push_back(file);
            result.presentTitles.push_back(outcome.title.empty() ? shown : outcome.title);
            status(shown + ": " + AlreadyThereText(name));
            continue;
        }
        // A stop ends the run as Canceled with no failure. Any other outcome records the file and
        // ends as Failed, for example "Stopped: a.mp4 could not be added (no space)."
        if (outcome.result == LibraryAddOutcome::Result::Stopped) {
            result.end = LibraryRunResult::End::Canceled;
        } else {
            result.failedFile = file;
            const std::string& reason = outcome.failure.reason;
            stop(media::Result::Failure(outcome.failure.error,
                                        shown + " could not be added" + (reason.empty() ? "" : " (" + reason + ")")));
        }
        break;
    }

    // What was handed over before a failure or a stop is kept too.
    media::Result finished = connection->Finish();
    // The connection is released before the result is built, even when Finish failed.
    connection.reset();
    // A Finish failure makes the whole run Failed and replaces any earlier failure. Added stays 0
    // and files stays empty, because nothing handed over counts.
    if (!finished.ok()) {
        stop(std::move(finished));
        return result;
    }
    result.added = static_cast<int32_t>(handed.size());
    result.files = std::move(handed);
    // On Failed, no further line is sent, because stop already reported it.
    if (result.end == LibraryRunResult::End::Completed)
        status(AddedText(result.added, name, result.presentTitles));
    else if (result.end == LibraryRunResult::End::Canceled)
        status("Canceled: added " + Files(result.added) + " to the " + name + ".");
    return result;
}

}  // namespace engine
