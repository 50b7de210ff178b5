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

// "<input>: <reason>", the path and the reason (which may hold names) escaped.
std::string FailureLine(std::string_view input, std::string_view reason);

}  // namespace cli
