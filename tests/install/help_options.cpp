/*
 * Pulls option names out of two texts so a test can compare them. In a --help text the names come
 * from the lines after an "Options:" line, up to the first blank line. In a roff page they are the
 * bold runs on the line after each .TP, inside the OPTIONS section. Both return sorted sets, so
 * duplicates merge and order does not matter.
 */
#include "tests/install/help_options.h"

#include <sstream>

namespace install_test {

std::set<std::string> OptionsInHelp(const std::string& help) {
    std::set<std::string> names;
    std::istringstream in(help);
    std::string line;
    bool inOptions = false;
    while (std::getline(in, line)) {
        if (line == "Options:") { inOptions = true; continue; }
        if (!inOptions) continue;
        if (line.empty()) break;
        // "  -o, --output DIR    text": the names end at the argument or the gap.
        std::istringstream words(line);
        std::string word;
        // Names are taken while words begin with a dash, so an argument such as DIR ends the list.
        // The comma between short and long forms is dropped: "-o, --output DIR" gives "-o" and
        // "--output".
        while (words >> word && word[0] == '-') {
            if (word.back() == ',') word.pop_back();
            names.insert(word);
        }
    }
    return names;
}

std::set<std::string> OptionsInManualPage(const std::string& page) {
    std::set<std::string> names;
    std::istringstream in(page);
    std::string line;
    bool inOptions = false, tag = false;
    while (std::getline(in, line)) {
        // Every section heading resets the flag, so only tags under ".SH OPTIONS" count.
        if (line.rfind(".SH", 0) == 0) { inOptions = line == ".SH OPTIONS"; continue; }
        if (!inOptions) continue;
        if (line == ".TP") { tag = true; continue; }
        if (!tag) continue;
        tag = false;
        for (size_t at = line.find("\\fB"); at != std::string::npos; at = line.find("\\fB", at)) {
            at += 3;
            const size_t end = line.find("\\fR", at);
            std::string name;
            // An escaped hyphen loses its backslash: "\-\-output" becomes "--output". Without a
            // closing "\fR", the name runs to the end of the line.
            for (size_t i = at; i < end && i < line.size(); ++i)
                if (line.compare(i, 2, "\\-") != 0) name += line[i];
            names.insert(name);
        }
    }
    return names;
}

}  // namespace install_test
