/*
 * Reports why the empty library is disabled, and hands the converted rows' output files to one
 * library connection, one AddFile call per file in list order.
 */
#include "engine/media_library.h"

#include "engine/psp_copy.h"

namespace engine {

std::string NoMediaLibrary::UnavailableReason() const {
    return "No media library service that accepts files is available on this system.";
}

int32_t AddToMediaLibrary(MediaLibrary& library, const std::string& outputFolder,
                          const std::vector<FileListEntry>& rows) {
    int32_t added = 0;
    bool any = false;
    // With no converted row, this returns 0 without ever asking the library for a connection.
    for (const FileListEntry& row : rows) any = any || IsConverted(row);
    if (!any) return 0;
    std::unique_ptr<MediaLibraryConnection> connection = library.Connect();
    if (!connection) return 0;
    for (const FileListEntry& row : rows) {
        if (!IsConverted(row)) continue;
        if (!connection->AddFile(outputFolder + row.outputName)) break;
        ++added;
    }
    return added;
}

}  // namespace engine
