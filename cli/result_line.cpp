/*
 * Formats the lines printed per file: a tab-separated result line and a colon-separated failure
 * line, escaping every name and reason but never the status words.
 */
#include "cli/result_line.h"

#include "batch/escaped_name.h"

namespace cli {

std::string ResultLine(std::string_view input, std::string_view output, std::string_view status) {
    return engine::EscapedName(input) + "\t" + engine::EscapedName(output) + "\t" + std::string(status);
}

std::string FailureLine(std::string_view input, std::string_view reason) {
    return engine::EscapedName(input) + ": " + engine::EscapedName(reason);
}

}  // namespace cli
