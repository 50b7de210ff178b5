#include "engine/file_list_entry.h"

#include <filesystem>

namespace engine {

std::string_view StatusText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Completed: return kStatusCompleted;
        case Outcome::Canceled: return kStatusCanceled;
        default: return kStatusFailed;
    }
}

std::string OutputNameOf(std::string_view inputName) {
    size_t dot = inputName.rfind('.');
    std::string name(inputName.substr(0, dot));
    return name + ".mp4";
}

FileListEntry MakeEntry(const std::string& inputPath) {
    std::filesystem::path p(inputPath);
    FileListEntry row;
    row.inputName = p.filename().string();
    row.outputName = OutputNameOf(row.inputName);
    row.inputFolder = p.parent_path().string();
    if (row.inputFolder.empty() || row.inputFolder.back() != '/') row.inputFolder += '/';
    row.record.inputPath = inputPath;
    return row;
}

std::string InputPathOf(const FileListEntry& row) {
    return row.record.inputPath.empty() ? row.inputFolder + row.inputName : row.record.inputPath;
}

std::string StartOutputPath(FileListEntry& row, const settings::ConversionSettings& s,
                            const settings::DeviceProfile& profile) {
    std::string path = s.outputFolder;
    if (!profile.outputSubfolders.empty()) {
        const auto& subs = profile.outputSubfolders;
        int32_t format = s.format >= 0 && static_cast<size_t>(s.format) < subs.size()
                             ? s.format
                             : profile.defaults.format;
        path += std::string(subs[static_cast<size_t>(format)]) + "/";
        path += row.outputName;
        row.record.outputPath = path;
        row.record.format = format;
        return path;
    }
    return path + row.outputName;
}

}  // namespace engine
