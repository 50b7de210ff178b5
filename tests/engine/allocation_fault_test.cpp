// Allocations that fail inside a conversion, with this program's own
// operator new: the file fails, nothing leaves the worker's thread, the
// batch goes on, and every file's end is told once.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "convert/conversion_worker.h"
#include "settings/settings_file.h"
#include "source/input_file.h"
#include "tests/engine/failing_allocator.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace engine;
using testing_support::DecodesCleanly;
using testing_support::TempDir;

namespace {

class AllocationFault : public ::testing::Test {
protected:
    static inline fs::path clip;

    static void SetUpTestSuite() { clip = testing_support::OneSecondClip(); }

    // Hidden files in `folder`: what a file under way left behind.
    static bool NothingHidden(const fs::path& folder) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().front() == '.') return false;
        return true;
    }

    TempDir dir_;
};

// The worker's picture converter asks for more memory than there is (a
// picture of 1280 x 720 needs a few megabytes; nothing else in the batch
// asks for a megabyte at once): that file fails with the reason, and the
// next file converts.
TEST_F(AllocationFault, FailsThatFileAndTheNextConverts) {
    const settings::DeviceProfile& profile = settings::IpodProfile();
    settings::ConversionSettings s = settings::DefaultSettings(profile);
    s.outputFolder = (dir_ / "out").string() + "/";
    s.width = 1280;
    s.height = 720;
    ASSERT_TRUE(settings::PrepareOutputFolder(profile, s.outputFolder));
    testing_support::BatchDriver driver(profile, nullptr);
    driver.batch().SetSettings(s);
    for (const char* name : {"a.avi", "b.avi"}) {
        fs::copy_file(clip, dir_ / name);
        driver.batch().AddFile((dir_ / name).string());
    }

    testing_support::FailNextAllocationOf(1 << 20);
    driver.Run(nullptr);

    EXPECT_TRUE(testing_support::AllocationFailed());
    EXPECT_EQ(driver.Statuses(), (std::vector<std::string>{"Failed", "Completed"}));
    EXPECT_EQ(driver.batch().failedToStart(), 0) << "the file had started: its worker failed it";
    EXPECT_EQ(driver.batch().rows()[0].failure, source::SystemErrorText(ENOMEM));
    EXPECT_FALSE(fs::exists(s.outputFolder + "a.mp4"));
    EXPECT_TRUE(DecodesCleanly(s.outputFolder + "b.mp4"));
    EXPECT_TRUE(NothingHidden(s.outputFolder));
}

// Once the sink has answered a stop (and told the file's end as
// "Canceled"), a failure on the way out is not told as a second end.
TEST_F(AllocationFault, AfterAStopTheFileEndsOnceAsCanceled) {
    const fs::path output = dir_ / "stopped.mp4";
    WorkerEngine engine(settings::DeviceKind::Ipod);
    const std::vector<testing_support::FileEnd> ends = testing_support::ConvertOne(
        engine, clip.string(), output.string(),
        settings::MakeJobParams(settings::DefaultSettings(settings::IpodProfile()), settings::IpodProfile()),
        [](ProgressSink& sink, const ProgressDetail& d) {
            if (d.percent >= 40) sink.RequestCancel();
        },
        // On the worker's thread, as the stop is answered: its next
        // allocation, on the way out, fails.
        [] { testing_support::FailNextAllocationHere(); });

    EXPECT_TRUE(testing_support::AllocationFailed());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].outcome, Outcome::Canceled);
    if (fs::exists(output)) {
        EXPECT_TRUE(DecodesCleanly(output));
    }
    EXPECT_TRUE(NothingHidden(dir_.path()));
}

}  // namespace
