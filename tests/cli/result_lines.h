// Reading what the command-line programs print: the tab-separated result
// lines among the rest of their output.
#pragma once

#include <string>
#include <vector>

namespace cli_test {

struct ResultLine {
    std::string input, output, status;
};

// Every line with two tabs, in order.
std::vector<ResultLine> ResultLines(const std::string& text);

}  // namespace cli_test
