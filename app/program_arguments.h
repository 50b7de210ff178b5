// The arguments of the desktop programs: files to put in the list (as a
// file manager's "Open with" passes them) and a few options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct ProgramArguments {
    bool version = false;    // print the version and quit
    bool help = false;       // print the usage and quit
    bool selfCheck = false;  // open the window, report where the help and settings are, quit
    std::vector<std::string> files;
};

// Reads the arguments that are left after the toolkit took its own.
// Returns the refusal text on bad usage.
std::optional<std::string> ParseProgramArguments(const std::vector<std::string>& args,
                                                 ProgramArguments& out);

// The usage text of the desktop program `program`.
std::string DesktopUsageText(const std::string& program);

}  // namespace app
