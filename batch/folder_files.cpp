/*
 * Turns chosen paths into the list's input files. ExpandFolders keeps plain files and disc folders
 * as they are and replaces every other folder with FolderFiles. FolderFiles lists the folder's
 * direct entries, drops subfolders, hidden entries and disc tables, and sorts what remains with
 * NaturalLess. NaturalLess orders by case-folded version order first and breaks ties on the raw
 * names.
 */
#include "batch/folder_files.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "disc/disc_place.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

std::string Folded(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    // The C library's version order compares runs of digits by value.
    const int folded = ::strverscmp(Folded(a).c_str(), Folded(b).c_str());
    if (folded != 0) return folded < 0;
    // Only names equal after folding, such as "A.mkv" and "a.mkv", reach this line, and comparing
    // their raw bytes keeps the sort's order strict.
    return ::strverscmp(a.c_str(), b.c_str()) < 0;
}

std::vector<std::string> FolderFiles(const std::string& folder) {
    struct Entry {
        std::string name, path;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop never runs; an error while advancing
    // ends it with the entries gathered so far.
    for (auto it = fs::directory_iterator(fs::path(folder), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code kindEc;
        // When an entry's kind cannot be read, is_directory returns false, so the entry is kept as
        // a file.
        if (name.empty() || name.front() == '.' || it->is_directory(kindEc) || disc::IsDiscTableFile(name)) continue;
        entries.push_back({std::move(name), it->path().string()});
    }
    // The sort runs on bare names, and the full paths come along with them.
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return NaturalLess(x.name, y.name); });
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (Entry& e : entries) out.push_back(std::move(e.path));
    return out;
}

std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code ec;
        // A disc's folder is one input: its titles.
        if (!fs::is_directory(fs::path(path), ec) || disc::FindDisc(path)) {
            // A disc's own tables and menus named one by one are no inputs.
            if (!disc::IsDiscTableFile(fs::path(path).filename().string()) || disc::FindDisc(path))
                files.push_back(path);
            continue;
        }
        for (std::string& file : FolderFiles(path)) files.push_back(std::move(file));
    }
    return files;
}

}  // namespace engine
