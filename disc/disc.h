// A disc as an input: where it is, its name, and its titles with what its
// tables say of each.
//
//   ResultOr<Disc> disc = ReadDisc("Movie/VIDEO_TS");
//   ChooseTitles(disc.value.titles, selection) -> the titles to convert
//   disc.value.titles[i].open() -> the bytes of one title
#pragma once

#include <string>
#include <vector>

#include "disc/disc_place.h"
#include "media/disc_title.h"
#include "media/result.h"

namespace disc {

struct Disc {
    DiscPlace place;
    // The name outputs and titles take: the image's volume label or the
    // folder's name, as DiscTitleName gives it.
    std::string name;
    std::vector<media::DiscTitle> titles;
};

// Reads the disc `path` names (see FindDisc): its titles; the failure says
// why it cannot be read (not a disc, damaged tables).
media::ResultOr<Disc> ReadDisc(const std::string& path);

// The title numbered `number` of a disc; nothing when it has none.
const media::DiscTitle* TitleNumbered(const Disc& disc, int32_t number);

}  // namespace disc
