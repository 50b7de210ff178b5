// Handing the converted files to the device's media library (pelicast).
// The library is a service of the desktop; where none exists the action
// is offered disabled, with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/job.h"

namespace engine {

// An open connection to a library; closed when destroyed.
class MediaLibraryConnection {
public:
    virtual ~MediaLibraryConnection() = default;
    // Asks the library to import one file; false when it refused. Does not
    // wait for the import.
    virtual bool AddFile(const std::string& path) = 0;
};

class MediaLibrary {
public:
    virtual ~MediaLibrary() = default;
    // Whether this system has such a service at all.
    virtual bool Available() const = 0;
    // Why not, for a tooltip; empty when available.
    virtual std::string UnavailableReason() const = 0;
    // Null when the library cannot be reached.
    virtual std::unique_ptr<MediaLibraryConnection> Connect() = 0;
};

// The library of a system that has none.
class NoMediaLibrary : public MediaLibrary {
public:
    bool Available() const override { return false; }
    std::string UnavailableReason() const override;
    std::unique_ptr<MediaLibraryConnection> Connect() override { return nullptr; }
};

// Adds the converted rows' outputs (`outputFolder` + the row's output name)
// in list order. The first failure (no connection, a refused file) ends the
// action silently: files added before stay added, the rest are skipped.
// Returns the number of files added.
int32_t AddToMediaLibrary(MediaLibrary& library, const std::string& outputFolder,
                          const std::vector<FileListEntry>& rows);

}  // namespace engine
