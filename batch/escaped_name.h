// File names (and texts that hold them) made safe to print on one line of a
// terminal or a tab-separated list: nothing in them can move the cursor,
// change the terminal's state or split the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A backslash becomes "\\", a tab "\t", a newline "\n" (two characters
// each), and every other control character (below 0x20, and 0x7F) "\xHH"
// with two upper-case hexadecimal digits. Everything else, UTF-8 included,
// stays as it is.
std::string EscapedName(std::string_view text);

// The text EscapedName was made from; also reads "\r" (as lists written
// earlier have it). Nothing for a backslash that starts none of these.
std::optional<std::string> UnescapedName(std::string_view text);

}  // namespace engine
