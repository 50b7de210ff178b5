/*
 * Keeps the file list on disk and loads it back. SaveFileList writes SerializeFileList's text
 * atomically. LoadFileList refuses a file over 64 MiB and hands the text to ParseFileList, which
 * checks the first and last lines and builds each row with RowOf; one bad line makes the whole
 * list damaged. OwnerOf, SharedListToTakeOver and TakeOverSharedList decide whether a list the two
 * programs once shared becomes this program's own, and move it there without overwriting anything.
 */
#include "batch/saved_file_list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "batch/escaped_name.h"
#include "settings/atomic_file.h"

namespace engine {

namespace {

// "file list 1": five fields a row. "file list 2" and later: the row's
// options follow them, one field each, kept even when not known.
constexpr std::string_view kFirstLine = "file list ";
constexpr size_t kPlainForm = 1;
constexpr size_t kOptionsForm = 2;
constexpr std::string_view kEndLine = "end ";
constexpr size_t kFields = 5;

// The text must be an unsigned decimal that fills it entirely: "", "-1" and "3 " give nothing.
std::optional<size_t> Count(std::string_view text) {
    size_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// A plain name, never a way out of the output folder.
bool PlainName(const std::string& name) {
    // A name with a slash, ".", "..", or an empty name would point outside a plain file in the
    // folder, so such a name is refused.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<FileListEntry> RowOf(std::string_view line, size_t form) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // Each field between tabs is unescaped, and a field that fails makes the row fail. With
        // npos as the length, the last field runs to the end of the line.
        auto field = UnescapedName(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (!field) return std::nullopt;
        fields.push_back(std::move(*field));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // A row needs at least five fields, and the first form allows exactly five, so extra fields
    // there count as damage rather than options.
    if (fields.size() < kFields || (form == kPlainForm && fields.size() != kFields)) return std::nullopt;
    const std::optional<RowStatus> status = RowStatusOf(fields[0]);
    const std::optional<size_t> format = Count(fields[1]);
    const std::string& input = fields[2];
    // The row needs a known status, a format from 0 to 9, an absolute input path and a plain
    // output name.
    if (!status || !format || *format > 9 || input.empty() || input.front() != '/' ||
        !PlainName(fields[3]))
        return std::nullopt;
    // MakeEntry builds the row from its input path; the saved output name and record below then
    // replace what it derived.
    FileListEntry row = MakeEntry(input);
    row.status = *status;
    row.options.fields.assign(fields.begin() + kFields, fields.end());
    row.outputName = fields[3];
    row.record.outputPath = fields[4];
    row.record.format = static_cast<int32_t>(*format);
    return row;
}

}  // namespace

std::filesystem::path FileListPathBeside(const std::filesystem::path& settingsFile, std::string_view program) {
    return settingsFile.parent_path() / (std::string(program) + "-filelist.txt");
}

ListOwner OwnerOf(const std::vector<FileListEntry>& rows) {
    bool psp = false, ipod = false;
    for (const FileListEntry& row : rows) {
        if (!row.record.outputPath.empty())
            psp = true;
        else if (row.status != RowStatus::Waiting)
            ipod = true;
    }
    // Seeing both kinds of rows, or neither, gives Unknown; for example, one row with an output
    // path next to a Completed row without one.
    if (psp == ipod) return ListOwner::Unknown;
    return psp ? ListOwner::Psp : ListOwner::Ipod;
}

std::optional<std::filesystem::path> SharedListToTakeOver(const std::filesystem::path& listFile,
                                                          settings::DeviceKind kind, bool ownFolder) {
    std::error_code ec;
    const std::filesystem::path shared = listFile.parent_path() / kSharedFileListName;
    // symlink_status is used so that even a dangling link at listFile counts as present, and the
    // takeover then does not happen.
    if (std::filesystem::symlink_status(listFile, ec).type() != std::filesystem::file_type::not_found ||
        !std::filesystem::is_regular_file(shared, ec))
        return std::nullopt;
    const LoadedFileList loaded = LoadFileList(shared);
    if (loaded.state != LoadedFileList::State::Read) return std::nullopt;
    const ListOwner mine = kind == settings::DeviceKind::Psp ? ListOwner::Psp : ListOwner::Ipod;
    // In the program's own folder, any list that reads well is taken over, whoever's rows it
    // holds.
    if (ownFolder || OwnerOf(loaded.rows) == mine) return shared;
    return std::nullopt;
}

bool TakeOverSharedList(const std::filesystem::path& shared, const std::filesystem::path& listFile) {
    // A hard link never replaces a file: link, then let the old name go.
    if (::link(shared.c_str(), listFile.c_str()) == 0) {
        // Were the old name to stay, the rows would still be this program's.
        (void)::unlink(shared.c_str());
        return true;
    }
    // errno is saved at once, before the filesystem call below can change it.
    const int error = errno;
    std::error_code ec;
    // EEXIST, or anything else now at listFile, means another list is there, so the function gives
    // up rather than replace it.
    if (error == EEXIST || std::filesystem::symlink_status(listFile, ec).type() != std::filesystem::file_type::not_found)
        return false;
    // File systems without hard links.
    std::filesystem::rename(shared, listFile, ec);
    // On a rename failure the shared list stays where it was.
    return !ec;
}

std::string SerializeFileList(const std::vector<FileListEntry>& rows, std::optional<size_t> running) {
    // Lists without options keep the first form, which every version reads.
    const bool options = std::any_of(rows.begin(), rows.end(), [](const FileListEntry& r) { return !r.options.empty(); });
    std::string out(kFirstLine);
    out += std::to_string(options ? kOptionsForm : kPlainForm) + '\n';
    for (size_t i = 0; i < rows.size(); ++i) {
        const FileListEntry& r = rows[i];
        // A row being converted is written as waiting: after a restart it
        // is converted again.
        const std::string_view status = running == i ? std::string_view() : StatusText(r.status);
        out += EscapedName(status) + '\t' + std::to_string(r.record.format) + '\t' +
               EscapedName(InputPathOf(r)) + '\t' + EscapedName(r.outputName) + '\t' +
               EscapedName(r.record.outputPath);
        for (const std::string& field : r.options.fields) out += '\t' + EscapedName(field);
        out += '\n';
    }
    out += std::string(kEndLine) + std::to_string(rows.size()) + '\n';
    return out;
}

std::optional<std::vector<FileListEntry>> ParseFileList(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Every line, the last one included, must end with a newline.
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // At least the form line and the end line are needed: an empty list is "file list 1" followed
    // by "end 0".
    if (lines.size() < 2 || lines.front().substr(0, kFirstLine.size()) != kFirstLine) return std::nullopt;
    const std::optional<size_t> form = Count(lines.front().substr(kFirstLine.size()));
    // Form 0 is refused. Any form of 2 or more is read like the second, so lists from later
    // versions still load.
    if (!form || *form < kPlainForm) return std::nullopt;
    const std::string_view last = lines.back();
    if (last.substr(0, kEndLine.size()) != kEndLine) return std::nullopt;
    const std::optional<size_t> count = Count(last.substr(kEndLine.size()));
    // The count must equal the number of lines between the first and the last, so a lost or added
    // line shows up as damage.
    if (!count || *count != lines.size() - 2) return std::nullopt;
    std::vector<FileListEntry> rows;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::optional<FileListEntry> row = RowOf(lines[i], *form);
        if (!row) return std::nullopt;
        rows.push_back(std::move(*row));
    }
    return rows;
}

LoadedFileList LoadFileList(const std::filesystem::path& file) {
    LoadedFileList loaded;
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, leaves the state as Missing.
    if (!std::filesystem::exists(file, ec)) return loaded;
    // Far beyond any real list: not read into memory.
    constexpr uintmax_t kLargest = 64u << 20;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kLargest) {
        loaded.state = LoadedFileList::State::Damaged;
        return loaded;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error counts as damage, just like bad text.
    std::optional<std::vector<FileListEntry>> rows = in.bad() ? std::nullopt : ParseFileList(text);
    if (!rows) {
        loaded.state = LoadedFileList::State::Damaged;
        return loaded;
    }
    loaded.state = LoadedFileList::State::Read;
    loaded.rows = std::move(*rows);
    return loaded;
}

bool SaveFileList(const std::filesystem::path& file, const std::vector<FileListEntry>& rows,
                  std::optional<size_t> running) {
    // The user's settings folder may not exist yet.
    std::error_code ec;
    // An error here is ignored: the write below then fails and returns false.
    std::filesystem::create_directories(file.parent_path(), ec);
    return settings::WriteFileAtomically(file, SerializeFileList(rows, running));
}

}  // namespace engine
