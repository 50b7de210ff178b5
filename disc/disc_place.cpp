/*
 * Decides whether a path names a DVD or Blu-ray by looking for the marker folders and table files
 * in any letter case, and reports the disc's root, its name and whether it is an image. Names are
 * compared upper-cased, and Whole tidies paths so that a trailing slash or "." still yields a
 * folder name. It also sorts out disc table files by name and turns volume labels into readable
 * titles.
 */
#include "disc/disc_place.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace disc {

namespace {

// The cast through unsigned char keeps std::toupper away from negative char values, on which it is
// undefined.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The entry of `folder` named `name` in any letter case; empty when none.
fs::path EntryOf(const fs::path& folder, std::string_view name) {
    // The exact name is tried first, so the folder is listed only when the letter case differs; a
    // listing error just ends the search.
    const fs::path exact = folder / std::string(name);
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (Upper(it->path().filename().string()) == Upper(name)) return it->path();
    return {};
}

// A path whole and without a slash at its end ("." and "a/b/" named too).
fs::path Whole(const fs::path& path) {
    std::error_code ec;
    // absolute then weakly_canonical resolves "." and ".."; on any error the path is used as
    // given. A trailing slash leaves an empty filename, so the parent is taken: "a/b/" gives
    // "a/b".
    fs::path whole = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) whole = path;
    return whole.has_filename() ? whole : whole.parent_path();
}

std::string FolderName(const fs::path& folder) { return Whole(folder).filename().string(); }

std::string Above(const fs::path& path) { return Whole(path).parent_path().string(); }

std::optional<DiscPlace> FromFolder(const fs::path& folder) {
    // DVD is checked before Blu-ray, and each counts only when its marker folder also holds its
    // table file.
    if (fs::path videoTs = EntryOf(folder, "VIDEO_TS"); !videoTs.empty() && IsFolder(videoTs) &&
                                                       !EntryOf(videoTs, "VIDEO_TS.IFO").empty())
        return DiscPlace{DiscKind::Dvd, folder.string(), FolderName(folder), false};
    if (fs::path bdmv = EntryOf(folder, "BDMV"); !bdmv.empty() && IsFolder(bdmv) && !EntryOf(bdmv, "index.bdmv").empty())
        return DiscPlace{DiscKind::BluRay, folder.string(), FolderName(folder), false};
    return std::nullopt;
}

}  // namespace

std::optional<DiscPlace> FindDisc(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const fs::path path(text);
    const std::string name = Upper(FolderName(path));
    if (IsFolder(path)) {
        if (std::optional<DiscPlace> place = FromFolder(path)) return place;
        // The VIDEO_TS or BDMV folder itself: the disc is the folder above.
        if (name == "VIDEO_TS" && !EntryOf(path, "VIDEO_TS.IFO").empty())
            return DiscPlace{DiscKind::Dvd, Above(path), FolderName(Above(path)), false};
        if (name == "BDMV" && !EntryOf(path, "index.bdmv").empty())
            return DiscPlace{DiscKind::BluRay, Above(path), FolderName(Above(path)), false};
        return std::nullopt;
    }
    if (!IsFile(path)) return std::nullopt;
    const std::string file = Upper(path.filename().string());
    // A bare file name has no parent, so the current folder stands in for it.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (file == "VIDEO_TS.IFO" && Upper(FolderName(folder)) == "VIDEO_TS")
        return DiscPlace{DiscKind::Dvd, Above(folder), FolderName(Above(folder)), false};
    if (file == "INDEX.BDMV" && Upper(FolderName(folder)) == "BDMV")
        return DiscPlace{DiscKind::BluRay, Above(folder), FolderName(Above(folder)), false};
    // Any .iso file is taken as a DVD image without looking inside; its root is the image file
    // itself and its name the file name without extension.
    if (Upper(path.extension().string()) == ".ISO")
        return DiscPlace{DiscKind::Dvd, path.string(), path.stem().string(), true};
    return std::nullopt;
}

bool IsDiscTableFile(std::string_view fileName) {
    const std::string name = Upper(fileName);
    const auto endsWith = [&](std::string_view end) { return name.size() >= end.size() && name.ends_with(end); };
    // IFO and BUP files count only with a VIDEO_TS or VTS_ prefix, as in VTS_01_1.BUP.
    if (endsWith(".IFO") || endsWith(".BUP")) return name.starts_with("VIDEO_TS") || name.starts_with("VTS_");
    if (name == "VIDEO_TS.VOB") return true;
    // VTS_01_0.VOB: a title set's menus.
    if (name.size() == 12 && name.starts_with("VTS_") && name.ends_with("_0.VOB")) return true;
    return name == "INDEX.BDMV" || name == "MOVIEOBJECT.BDMV" || endsWith(".MPLS") || endsWith(".CLPI");
}

std::string DiscTitleName(std::string_view name) {
    // Any lower-case letter means the name is kept as written except for underscores; otherwise
    // each word is capitalised: "THE_2ND_DISC" gives "The 2nd Disc", since a digit does not start
    // a word.
    bool lower = false;
    for (char c : name) lower = lower || std::islower(static_cast<unsigned char>(c)) != 0;
    std::string out;
    bool wordStart = true;
    for (char c : name) {
        if (c == '_') {
            // Runs of underscores, and leading ones, add no extra or leading space; trailing
            // spaces are trimmed after the loop.
            if (!out.empty() && out.back() != ' ') out += ' ';
            wordStart = true;
            continue;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        out += lower ? c : static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        // Any non-alphanumeric character starts a new word: "DISC-ONE" gives "Disc-One".
        wordStart = std::isalnum(u) == 0;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace disc
