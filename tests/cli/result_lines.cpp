/*
 * Splits printed text into lines and keeps those with at least two tabs, as input, output and
 * status, in order.
 */
#include "tests/cli/result_lines.h"

#include <sstream>

namespace cli_test {

std::vector<ResultLine> ResultLines(const std::string& text) {
    std::vector<ResultLine> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        // Lines with fewer tabs are skipped; any further tabs stay in the status, so "a\tb\tc\td"
        // gives status "c\td".
        if (b == std::string::npos) continue;
        rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return rows;
}

}  // namespace cli_test
