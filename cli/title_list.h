// --list-titles: what each disc among the inputs holds, title by title.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "disc/disc.h"

namespace cli {

// The lines of one disc: its name, then a line per title ("  2  0:08
// 3 chapters  sound eng, jpn  subtitles eng  main").
std::string TitleListing(const disc::Disc& disc);

// Prints the titles of each disc in `files` on `out` (a file that is no
// disc, or a disc that cannot be read, on `errors`); 0 when every one was a
// readable disc, else 1.
int ListTitles(const std::vector<std::string>& files, std::ostream& out, std::ostream& errors);

}  // namespace cli
