/*
 * Gives list rows their status words, their option fields and their input and output paths.
 * Statuses go to and from fixed texts, with an empty text meaning Waiting. Options are "key=value"
 * strings found by their key prefix. MakeEntry splits an input path into name and folder and
 * proposes an .mp4 output name. Output paths come from the record when StartOutputPath has stored
 * one, and otherwise from the output folder and the row's name; the converted rows' outputs are
 * gathered the same way.
 */
#include "batch/file_list_entry.h"

#include <algorithm>
#include <filesystem>

#include "batch/output_name.h"

namespace engine {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Only ASCII A to Z are folded; other bytes, UTF-8 included, must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string_view StatusText(RowStatus status) {
    switch (status) {
        case RowStatus::Completed: return kStatusCompleted;
        case RowStatus::Canceled: return kStatusCanceled;
        case RowStatus::Failed: return kStatusFailed;
        // Waiting, and any other status, has no text, which RowStatusOf reads back as Waiting.
        default: return {};
    }
}

std::optional<RowStatus> RowStatusOf(std::string_view text) {
    // An empty text is a waiting row. Anything other than the three status texts, in any case,
    // gives nothing.
    if (text.empty()) return RowStatus::Waiting;
    for (RowStatus s : {RowStatus::Completed, RowStatus::Canceled, RowStatus::Failed})
        if (EqualsIgnoringCase(text, StatusText(s))) return s;
    return std::nullopt;
}

RowStatus StatusOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Completed: return RowStatus::Completed;
        case Outcome::Canceled: return RowStatus::Canceled;
        // Every outcome other than Completed and Canceled counts as a failure.
        default: return RowStatus::Failed;
    }
}

std::string StatusWords(const FileListEntry& row) {
    std::string words(StatusText(row.status));
    // Keeping the earlier output is mentioned only for rows that were canceled or failed.
    if (row.earlierKept && (row.status == RowStatus::Canceled || row.status == RowStatus::Failed))
        words += ": " + std::string(kEarlierKept);
    return words;
}

namespace {

// Whether `field` is "key=..." for this key.
bool IsFieldOf(std::string_view field, std::string_view key) {
    // The '=' check keeps key "disc" from matching "disctitle=2".
    return field.size() > key.size() && field.starts_with(key) && field[key.size()] == '=';
}

}  // namespace

std::optional<std::string> RowOptions::Get(std::string_view key) const {
    for (const std::string& f : fields)
        if (IsFieldOf(f, key)) return f.substr(key.size() + 1);
    return std::nullopt;
}

void RowOptions::Set(std::string_view key, std::string_view value) {
    std::string field = std::string(key) + "=" + std::string(value);
    for (std::string& f : fields)
        if (IsFieldOf(f, key)) {
            // The first field of the key is replaced in place, keeping its position, just as Get
            // reads the first one.
            f = std::move(field);
            return;
        }
    fields.push_back(std::move(field));
}

void RowOptions::Remove(std::string_view key) {
    // Removes every field of the key, duplicates included.
    std::erase_if(fields, [key](const std::string& f) { return IsFieldOf(f, key); });
}

std::string OutputNameOf(std::string_view inputName) {
    // The extension after the last dot is dropped; a name without a dot is kept whole.
    return FittedName(inputName.substr(0, inputName.rfind('.')), {}, ".mp4");
}

FileListEntry MakeEntry(const std::string& inputPath) {
    std::filesystem::path p(inputPath);
    FileListEntry row;
    row.inputName = p.filename().string();
    row.outputName = OutputNameOf(row.inputName);
    row.inputFolder = p.parent_path().string();
    // The folder ends with '/', which InputPathOf relies on when it joins folder and name.
    if (row.inputFolder.empty() || row.inputFolder.back() != '/') row.inputFolder += '/';
    row.record.inputPath = inputPath;
    return row;
}

std::string InputPathOf(const FileListEntry& row) {
    // The stored input path wins; folder and name are joined only for rows without one.
    return row.record.inputPath.empty() ? row.inputFolder + row.inputName : row.record.inputPath;
}

std::string StartOutputPath(FileListEntry& row, const settings::ConversionSettings& s,
                            const settings::DeviceProfile& profile) {
    std::string path = s.outputFolder;
    if (!profile.outputSubfolders.empty()) {
        const auto& subs = profile.outputSubfolders;
        // A format outside the profile's subfolders falls back to the profile's default format.
        int32_t format = s.format >= 0 && static_cast<size_t>(s.format) < subs.size()
                             ? s.format
                             : profile.defaults.format;
        path += std::string(subs[static_cast<size_t>(format)]) + "/";
        path += row.outputName;
        // Only subfolder outputs are recorded, so OutputPathOf reads them back later whatever
        // output folder it is given. Other rows keep no output path.
        row.record.outputPath = path;
        row.record.format = format;
        return path;
    }
    return path + row.outputName;
}

std::string OutputPathOf(const FileListEntry& row, const std::string& outputFolder) {
    return row.record.outputPath.empty() ? outputFolder + row.outputName : row.record.outputPath;
}

bool IsConverted(const FileListEntry& row) {
    // Canceled rows count as converted too, so their outputs are listed with the completed ones.
    return row.status == RowStatus::Completed || row.status == RowStatus::Canceled;
}

std::vector<ConvertedFile> ConvertedFiles(const std::vector<FileListEntry>& rows,
                                          const std::string& outputFolder) {
    std::vector<ConvertedFile> files;
    for (const FileListEntry& row : rows)
        if (IsConverted(row)) files.push_back({OutputPathOf(row, outputFolder), row.record.format});
    return files;
}

std::vector<std::string> ConvertedPaths(const std::vector<FileListEntry>& rows,
                                        const std::string& outputFolder) {
    std::vector<std::string> paths;
    for (const ConvertedFile& f : ConvertedFiles(rows, outputFolder)) paths.push_back(f.outputPath);
    return paths;
}

}  // namespace engine
