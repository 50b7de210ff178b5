// What the command-line programs print about each file: the result line on
// standard output and, for a failed file, the reason on standard error.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// A name made safe for one tab-separated line: a backslash becomes "\\", a
// tab "\t" and a newline "\n" (the two characters each).
std::string Escaped(std::string_view text);

// "<input>\t<output>\t<status>", the paths escaped.
std::string ResultLine(std::string_view input, std::string_view output, std::string_view status);

// "<input>: <text>", the path escaped: why a file failed, or what was done
// to its pictures.
std::string FailureLine(std::string_view input, std::string_view reason);

}  // namespace cli
