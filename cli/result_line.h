// What the command-line programs print about each file: the result line on
// standard output and, for a failed file, the reason on standard error.
// Every file name in them is escaped by engine::EscapedName.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// "<input>\t<output>\t<status>", the paths escaped; `output` is empty when
// the file left none.
std::string ResultLine(std::string_view input, std::string_view output, std::string_view status);

// "<input>: <text>", the path and the text (which may hold names) escaped:
// why a file failed, or what was done to its pictures.
std::string FailureLine(std::string_view input, std::string_view reason);

}  // namespace cli
