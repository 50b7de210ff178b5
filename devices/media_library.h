// Handing the converted files to the device's media library (pelicast): on
// this system, the database of an iPod. Where no library can be reached the
// action is offered disabled, with the reason.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/file_copy.h"
#include "media/result.h"

namespace engine {

// What became of one file handed to a library.
struct LibraryAddOutcome {
    // AlreadyThere: the library holds this file already (for the iPod, the
    // same episode of the same size, or a film or other track of the same
    // title, kind and length); nothing was changed.
    enum class Result { Added, AlreadyThere, Stopped, Failed };
    Result result = Result::Failed;
    media::Result failure;  // why it failed, for the status line
    std::string title;      // how the library lists the file ("The Storm"); may be empty
};

// An open connection to a library; closed when destroyed. Files handed over
// count only once Finish() has succeeded.
class MediaLibraryConnection {
public:
    virtual ~MediaLibraryConnection() = default;
    // Hands one file to the library. `hooks` see the bytes as they are moved
    // and may stop the file, which is then not added.
    virtual LibraryAddOutcome AddFile(const std::string& path, const FileCopyHooks& hooks) = 0;
    // Makes the files added so far lasting. Well, or what failed ("the
    // iPod's database could not be written (...)").
    virtual media::Result Finish() { return media::Result::Ok(); }
};

class MediaLibrary {
public:
    virtual ~MediaLibrary() = default;
    // How the status texts name the library's device ("iPod").
    virtual std::string Name() const = 0;
    // Whether the library can be reached at all.
    virtual bool Available() const = 0;
    // Why not, for a tooltip; empty when available.
    virtual std::string UnavailableReason() const = 0;
    // An open connection, or why the library cannot be reached.
    virtual media::ResultOr<std::unique_ptr<MediaLibraryConnection>> Connect() = 0;
};

// The library of a system that has none.
class NoMediaLibrary : public MediaLibrary {
public:
    std::string Name() const override { return "media library"; }
    bool Available() const override { return false; }
    std::string UnavailableReason() const override;
    media::ResultOr<std::unique_ptr<MediaLibraryConnection>> Connect() override;
};

// "Adding %s to the <name>... %d%%".
std::string AddingText(std::string_view file, std::string_view name, int32_t percent);
// "Added 2 files to the <name>.", or with the files it held already
// named by their titles: "Added 1 file to the iPod; 1 already on it: The
// Storm".
std::string AddedText(int32_t count, std::string_view name, const std::vector<std::string>& present = {});
// "already on the <name>".
std::string AlreadyThereText(std::string_view name);

using LibraryRunHooks = DeviceStepHooks;

struct LibraryRunResult {
    using End = DeviceStepEnd;
    End end = End::Completed;
    int32_t added = 0;                 // files the library holds now
    std::vector<std::string> files;    // those files, in order
    std::vector<std::string> present;  // files it held already (not counted as added)
    std::vector<std::string> presentTitles;  // how the library lists those, in the same order
    std::string failedFile;            // the file that could not be added, if one
    media::Result failure;             // why the run stopped, when it did
};

// Adds `files` in order. A file that cannot be added, or the stop request,
// ends the run; the files added before it stay added (Finish() runs in every
// case). Status texts: "Adding <name> to the iPod... <p>%" as each file
// goes ("<name>: already on the iPod" for one it holds already), then
// "Added 2 files to the iPod." (or "Added 1 file to the iPod; 1 already
// on it: The Storm"), "Canceled: added 2 files to the iPod." or "Stopped: <file> could not be added (<reason>)." (or the
// library's own problem, "Stopped: the iPod's database ...").
LibraryRunResult AddToMediaLibrary(MediaLibrary& library, const std::vector<std::string>& files,
                                   const LibraryRunHooks& hooks);

}  // namespace engine
