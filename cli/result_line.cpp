#include "cli/result_line.h"

namespace cli {

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string ResultLine(std::string_view input, std::string_view output, std::string_view status) {
    return Escaped(input) + "\t" + Escaped(output) + "\t" + std::string(status);
}

std::string FailureLine(std::string_view input, std::string_view reason) {
    return Escaped(input) + ": " + Escaped(reason);
}

}  // namespace cli
