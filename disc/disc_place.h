// Whether a path names a disc, and which: the folder holding a VIDEO_TS
// or BDMV folder, that folder itself, its VIDEO_TS.IFO or index.bdmv, or
// a disc image (.iso).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace disc {

enum class DiscKind { Dvd, BluRay };

struct DiscPlace {
    DiscKind kind = DiscKind::Dvd;
    std::string root;   // what the disc reader opens: the disc's folder or the image
    std::string name;   // the folder's name or the image's, without extension
    bool image = false;
};

// The disc `path` names; nothing when it names none.
std::optional<DiscPlace> FindDisc(const std::string& path);

// Whether a file is one of a DVD's or Blu-ray's own files that is no
// video of its own (VIDEO_TS.IFO, VTS_01_0.BUP, the menus' VTS_01_0.VOB,
// index.bdmv, ...): such a file never becomes a row.
bool IsDiscTableFile(std::string_view fileName);

// A disc's name as a title: a volume label in capitals with underscores
// ("MOVIE_NAME") in words ("Movie Name"); any other name as it is, with
// underscores as spaces.
std::string DiscTitleName(std::string_view name);

}  // namespace disc
