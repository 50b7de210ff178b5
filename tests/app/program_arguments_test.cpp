// The arguments of the desktop programs: files from a file manager, options.
#include <gtest/gtest.h>

#include "app/look.h"
#include "app/program_arguments.h"
#include "settings/version.h"
#include "tests/support/test_support.h"

using app::ParseProgramArguments;
using app::ProgramArguments;

// Each case gives the arguments, the refusal ParseProgramArguments must return (nullopt when it
// accepts) and the flags and files it must fill in. Plain paths and a lone "-" stay files, "--"
// makes every later argument a file even when it starts with a dash, and an unknown option is
// refused with its name.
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
        // A refused case checks only the refusal text; what the parser left in out is not
        // compared.
        if (c.refusal) continue;
        EXPECT_EQ(out.selfCheck, c.selfCheck);
        EXPECT_EQ(out.version, c.version);
        EXPECT_EQ(out.files, c.files);
    }
}

// One version: each program's --version names the version its About box
// shows.
TEST(ProgramVersion, EveryProgramNamesTheVersionOfItsAboutBox) {
    // Each program path is paired with the profile whose About text it must match, so both apps
    // and both command-line programs are checked.
    const struct {
        const char* path;
        const settings::DeviceProfile& profile;
    } programs[] = {
        {PELICAST_APP, settings::IpodProfile()},
        {GANNETCAST_APP, settings::PspProfile()},
        {PELICAST_CLI, settings::IpodProfile()},
        {GANNETCAST_CLI, settings::PspProfile()},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.path);
        const std::string about = app::LookOf(p.profile).aboutText.toStdString();
        // The About text's last space-separated word is taken; when there is no space, rfind gives
        // npos and npos + 1 wraps to 0, so the whole text is taken.
        const std::string aboutVersion = about.substr(about.rfind(' ') + 1);  // "v2.02"
        // rfind('v', 0) looks only at position 0, so this holds only when the word starts with
        // 'v'.
        ASSERT_EQ(aboutVersion.rfind('v', 0), 0u) << about;
        std::string output;
        ASSERT_EQ(testing_support::RunProgram({p.path, "--version"}, &output), 0) << output;
        const std::string program = std::filesystem::path(p.path).filename().string();
        // For example, a program file named pelicast prints "pelicast", then kProgramVersion, then
        // " (About: v2.02)" and a newline.
        EXPECT_EQ(output, program + " " + settings::kProgramVersion + " (About: " + aboutVersion + ")\n");
    }
}
