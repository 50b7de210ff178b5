// The length of output names: a folder takes names of at most so many
// bytes (255 on the usual file systems), and an output's name, its
// " (2)" when another has the name and the thumbnail's ".THM" beside it
// must fit. What gives way is the end of the name's stem, cut between
// two UTF-8 characters.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The longest name a folder takes where it cannot be asked.
inline constexpr size_t kLongestName = NAME_MAX;

// The longest name `folder` takes (pathconf), at most kLongestName; a
// folder that is not there yet is asked through its nearest parent.
size_t LongestNameIn(const std::string& folder);

// `stem`, then `suffix`, then `extension`, the stem shortened at a
// character boundary so that the name fits `longest` bytes, also with a
// ".THM" in place of a shorter extension. The stem keeps at least one
// character.
std::string FittedName(std::string_view stem, std::string_view suffix, std::string_view extension,
                       size_t longest = kLongestName);

}  // namespace engine
