// The arguments of the desktop programs: files from a file manager, options.
#include <gtest/gtest.h>

#include "app/program_arguments.h"

using app::ParseProgramArguments;
using app::ProgramArguments;

TEST(ProgramArguments, FilesAndOptions) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> refusal;
        bool selfCheck, version;
        std::vector<std::string> files;
    } cases[] = {
        {{}, std::nullopt, false, false, {}},
        {{"/v/a.avi", "b.mkv", "-"}, std::nullopt, false, false, {"/v/a.avi", "b.mkv", "-"}},
        {{"--self-check", "x.mp4"}, std::nullopt, true, false, {"x.mp4"}},
        {{"--version"}, std::nullopt, false, true, {}},
        {{"--", "--self-check", "-x.avi"}, std::nullopt, false, false, {"--self-check", "-x.avi"}},
        {{"a.avi", "--bogus"}, "unknown option --bogus", false, false, {"a.avi"}},
    };
    for (const Case& c : cases) {
        ProgramArguments out;
        EXPECT_EQ(ParseProgramArguments(c.args, out), c.refusal);
        if (c.refusal) continue;
        EXPECT_EQ(out.selfCheck, c.selfCheck);
        EXPECT_EQ(out.version, c.version);
        EXPECT_EQ(out.files, c.files);
    }
}
