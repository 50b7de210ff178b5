/*
 * Parses the desktop program's remaining arguments into flags and files, and supplies its usage
 * text.
 */
#include "app/program_arguments.h"

namespace app {

std::optional<std::string> ParseProgramArguments(const std::vector<std::string>& args,
                                                 ProgramArguments& out) {
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        // Empty arguments, a lone dash and everything after -- count as files. For example, {"-h",
        // "--", "-x"} sets help and lists -x as a file.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            out.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--version") {
            out.version = true;
        } else if (arg == "-h" || arg == "--help") {
            out.help = true;
        } else if (arg == "--self-check") {
            out.selfCheck = true;
        } else {
            // The first unknown option stops parsing, and out keeps what was read before it.
            // Combined short options such as -hx are unknown too.
            return "unknown option " + arg;
        }
    }
    return std::nullopt;
}

std::string DesktopUsageText(const std::string& program) {
    // Only the program name varies; the rest is fixed text.
    return "usage: " + program + " [options] [FILE|FOLDER...]\n"
           "Opens the converter window with the given files in its list.\n"
           "  --self-check   open the window, print where the help pages and the settings\n"
           "                 file are and how many files the list holds, and quit\n"
           "                 (status 1 when the help pages are missing); nothing is\n"
           "                 written: the list and the settings stay as they were\n"
           "  -h, --help     print this help and exit\n"
           "  --version      print the version and exit\n";
}

}  // namespace app
