// The option names that a help text and a manual page list.
#pragma once

#include <set>
#include <string>

namespace install_test {

// Names ("-o", "--output", ...) at the start of the lines of the "Options:"
// part of a --help text.
std::set<std::string> OptionsInHelp(const std::string& help);

// Names set in bold in the tags of the OPTIONS section of a roff page.
std::set<std::string> OptionsInManualPage(const std::string& page);

}  // namespace install_test
