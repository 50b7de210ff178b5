// The statistics file the two passes of a file share, in a folder of the
// run's own.
#pragma once

#include <filesystem>
#include <string>

#include "convert/file_descriptor.h"
#include "settings/settings.h"

namespace engine {

// The folder is made in the temporary folder with mkdtemp (mode 0700):
// no other user can place anything, a symbolic link least of all, at the
// names the encoders open. The run holds a lock on it while it lives; the
// owner's end removes it with everything the encoders put in it. A folder
// left by a run that was killed is removed by a later run
// (RemoveStaleStatistics).
class StatisticsFile {
public:
    StatisticsFile() = default;
    ~StatisticsFile();
    StatisticsFile(const StatisticsFile&) = delete;
    StatisticsFile& operator=(const StatisticsFile&) = delete;

    // Makes the folder, "<program>-passes-XXXXXX" in the temporary folder,
    // for the program of `device`. False when the temporary folder takes
    // none.
    bool Make(settings::DeviceKind device);
    // The statistics file in the folder; empty until made.
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
    FileDescriptor lock_;  // the folder, open and locked
};

// Removes the statistics folders of these programs in `tempFolder` that no
// live run holds: only folders of this user, each with what it holds.
void RemoveStaleStatistics(const std::filesystem::path& tempFolder);
// The same in the temporary folder ($TMPDIR, else /tmp).
void RemoveStaleStatistics();

}  // namespace engine
