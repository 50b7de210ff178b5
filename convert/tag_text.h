// The texts a file carries about itself (its title, its show), made safe to
// write and to show: whatever a source's tags or a file name hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The most characters of a title or a show name that the MP4 tags and the
// iPod's database are given: more than a player's lists show in one line
// (about 40), few enough that a tag of thousands of characters cannot
// swell the movie box or the iPod's database.
inline constexpr size_t kTagCharacters = 255;

// `raw` as clean UTF-8 of at most `mostCharacters` characters: each byte
// that is not well-formed UTF-8 replaced by U+FFFD, line breaks and tabs
// made spaces, every other control character dropped, runs of spaces made
// one and the ends trimmed; a longer text is cut at a character boundary.
std::string CleanTagText(std::string_view raw, size_t mostCharacters = kTagCharacters);

}  // namespace engine
