// A stopped conversion never replaces a file that was at its output name:
// the earlier file (and its thumbnail) stays byte for byte, the partial is
// dropped, and the row says so. One whose name was free keeps its playable
// partial. Real conversions of a short clip through the batch runner, as
// the window drives it (the same rows started again) and as a second run
// of the command line does (a new batch over the same folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "batch/batch_runner.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace engine;
using testing_support::BatchDriver;
using testing_support::TempDir;

namespace {

// Every entry below `folder` with its bytes (folders as "/"), hidden ones
// included.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        contents[fs::relative(entry.path(), folder).string()] =
            entry.is_directory() ? "/" : testing_support::ReadFile(entry.path());
    return contents;
}

struct KeptCase {
    const char* name;
    const settings::DeviceProfile& (*profile)();
    int32_t passes;
    int32_t stopWithPassesLeft;  // the stop comes in the first of two passes (2) or the last (1)
    bool sameBatch;              // the rows of the first run started again, else a new batch
};

std::ostream& operator<<(std::ostream& out, const KeptCase& c) { return out << c.name; }

class EarlierOutput : public ::testing::TestWithParam<KeptCase> {
protected:
    // A conversion of the clip into `out`; the runner of a batch that stops
    // its file a third of the way through the pass asked for when `stop`
    // holds (by then the PSP's movie has pictures and sound to keep).
    struct Run {
        std::atomic<bool> stop{false};
        std::atomic<int32_t> stopWithPassesLeft{1};
        BatchDriver driver;
        Run(const settings::DeviceProfile& profile, const settings::ConversionSettings& s, const fs::path& input)
            : driver(profile, [this](size_t, const ProgressDetail& d) {
                  if (stop.load() && d.passesLeft == stopWithPassesLeft.load() && d.percent >= 33)
                      driver.batch().Stop();
              }) {
            driver.batch().SetSettings(s);
            driver.batch().AddFile(input.string());
        }
    };

    settings::ConversionSettings Settings(const settings::DeviceProfile& profile, int32_t passes) const {
        settings::ConversionSettings s = settings::DefaultSettings(profile);
        s.outputFolder = (dir_ / "out").string() + "/";
        s.multipass = passes == 2 ? 1 : 0;
        fs::create_directories(dir_ / "out");
        return s;
    }

    TempDir dir_;
};

TEST_P(EarlierOutput, ConvertedAgainAndStoppedStaysByteForByte) {
    const KeptCase& c = GetParam();
    const settings::DeviceProfile& profile = c.profile();
    const settings::ConversionSettings s = Settings(profile, c.passes);
    const fs::path input = dir_ / "clip.avi";
    fs::copy_file(testing_support::OneSecondClip(), input);

    Run first(profile, s, input);
    first.driver.Run(nullptr);
    ASSERT_EQ(first.driver.Statuses(), std::vector<std::string>{"Completed"});
    const std::map<std::string, std::string> before = Contents(dir_ / "out");
    ASSERT_EQ(before.size(), profile.kind == settings::DeviceKind::Psp ? 3u : 1u);  // folder, movie, thumbnail

    std::unique_ptr<Run> fresh;
    Run& again = c.sameBatch ? first : *(fresh = std::make_unique<Run>(profile, s, input));
    again.stopWithPassesLeft.store(c.stopWithPassesLeft);
    again.stop.store(true);
    again.driver.Run(nullptr);

    const FileListEntry& row = again.driver.batch().rows()[0];
    EXPECT_EQ(StatusText(row.status), "Canceled");
    EXPECT_TRUE(row.earlierKept);
    EXPECT_FALSE(row.outputWritten);
    EXPECT_EQ(StatusWords(row), "Canceled: the earlier output was kept");
    EXPECT_TRUE(Contents(dir_ / "out") == before) << "the earlier output changed, or something was left beside it";

    // Started again with the name free, a stop keeps its playable partial.
    for (const auto& [name, bytes] : before)
        if (bytes != "/") fs::remove(dir_ / "out" / name);
    again.driver.Run(nullptr);
    EXPECT_EQ(StatusWords(again.driver.batch().rows()[0]), "Canceled");
    EXPECT_FALSE(again.driver.batch().rows()[0].earlierKept);
    const fs::path movie = OutputPathOf(again.driver.batch().rows()[0], s.outputFolder);
    EXPECT_EQ(fs::exists(movie), c.stopWithPassesLeft == 1);
    if (c.stopWithPassesLeft == 1) {
        EXPECT_TRUE(testing_support::DecodesCleanly(movie));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, EarlierOutput,
    ::testing::Values(KeptCase{"IpodSameRowsStartedAgain", settings::IpodProfile, 1, 1, true},
                      KeptCase{"PspSameRowsStartedAgain", settings::PspProfile, 1, 1, true},
                      KeptCase{"IpodNewBatch", settings::IpodProfile, 1, 1, false},
                      KeptCase{"PspNewBatch", settings::PspProfile, 1, 1, false},
                      KeptCase{"IpodStoppedInTheFirstOfTwoPasses", settings::IpodProfile, 2, 2, true},
                      KeptCase{"PspStoppedInTheLastOfTwoPasses", settings::PspProfile, 2, 1, false}),
    [](const ::testing::TestParamInfo<KeptCase>& p) { return std::string(p.param.name); });

}  // namespace
