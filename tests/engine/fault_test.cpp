// Faults around a batch of real conversions: the output folder goes away,
// an input is deleted while it is read, a stop lands on the first step.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/batch_controller.h"
#include "engine/conversion_worker.h"
#include "settings/settings_file.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace engine;
using testing_support::TempDir;

namespace {

// Longer than any batch here takes even under the sanitizers: a batch not
// over by then is taken as hung, and the test program ends at once (a
// hung worker thread could not be joined).
constexpr std::chrono::seconds kHangGuard{90};

[[noreturn]] void Hung(const char* what) {
    std::fprintf(stderr, "HUNG: %s did not end within %lld s\n", what,
                 static_cast<long long>(kHangGuard.count()));
    std::fflush(stderr);
    std::abort();
}

::testing::AssertionResult DecodesCleanly(const fs::path& file) {
    std::string out;
    const int rc = testing_support::RunProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"}, &out);
    if (rc == 0 && out.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " does not decode cleanly:\n" << out;
}

// A batch of the worker engine driven on the test's thread the way the
// command line drives it.
class BatchDriver {
public:
    // Runs on the worker's thread at every progress call.
    using OnDetail = std::function<void(size_t row, const ProgressDetail&)>;
    // Runs on the test's thread when a file has finished, before the batch
    // goes on to the next row.
    using OnFinished = std::function<void(size_t row)>;

    BatchDriver(const settings::DeviceProfile& profile, OnDetail onDetail)
        : engine_(profile.deviceMode()),
          batch_(profile, engine_,
                 {nullptr,
                  [this](int32_t code, int32_t) {
                      {
                          std::lock_guard lock(mutex_);
                          codes_.push_back(code);
                      }
                      wake_.notify_one();
                  },
                  [this, onDetail](const ProgressDetail& d) {
                      if (onDetail) onDetail(row_.load(), d);
                  }},
                 {}) {}

    BatchController& batch() { return batch_; }

    void Run(const OnFinished& onFinished) {
        const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
        row_.store(0);
        batch_.Start();
        while (batch_.busy()) {
            int32_t code = 0;
            {
                std::unique_lock lock(mutex_);
                if (!wake_.wait_until(lock, giveUp, [this] { return !codes_.empty(); })) Hung("the batch");
                code = codes_.front();
                codes_.pop_front();
            }
            if (onFinished) onFinished(batch_.currentRow());
            batch_.OnJobFinished(code);
            row_.store(batch_.currentRow());
        }
    }

    std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        for (const FileListEntry& row : batch_.rows()) out.push_back(row.status);
        return out;
    }

private:
    WorkerEngine engine_;
    BatchController batch_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<int32_t> codes_;
    std::atomic<size_t> row_{0};
};

class FaultTest : public ::testing::Test {
protected:
    static inline TempDir* media = nullptr;
    static inline fs::path clip;

    static void SetUpTestSuite() {
        media = new TempDir;
        clip = *media / "clip.avi";
        testing_support::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi",
                                    "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4",
                                    "-c:a", "pcm_s16le"},
                                   clip);
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    // Copies of the clip named after `names`, in the test's own folder.
    std::vector<fs::path> Inputs(const std::vector<std::string>& names) {
        std::vector<fs::path> inputs;
        for (const std::string& name : names) {
            inputs.push_back(dir_ / name);
            fs::copy_file(clip, inputs.back());
        }
        return inputs;
    }

    settings::ConversionSettings Settings(const settings::DeviceProfile& profile, int32_t passes) {
        settings::ConversionSettings s = settings::DefaultSettings(profile);
        s.outputFolder = (dir_ / "out").string() + "/";
        s.multipass = passes == 2 ? 1 : 0;
        EXPECT_TRUE(settings::PrepareOutputFolder(profile, s.outputFolder));
        return s;
    }

    TempDir dir_;
};

struct FolderCase {
    const char* name;
    const settings::DeviceProfile& (*profile)();
    bool replaceByFile;  // else removed
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.name; }

class OutputFolderFault : public FaultTest, public ::testing::WithParamInterface<FolderCase> {};

// Between the first and the second file the output folder goes (root
// writes into read-only folders, so the folder is removed or replaced by a
// file instead); it is back before the third.
TEST_P(OutputFolderFault, FailsThatFileAndTheBatchGoesOn) {
    const FolderCase& c = GetParam();
    const settings::DeviceProfile& profile = c.profile();
    const settings::ConversionSettings s = Settings(profile, 1);
    const fs::path folder = s.outputFolder;
    BatchDriver driver(profile, nullptr);
    driver.batch().SetSettings(s);
    for (const fs::path& input : Inputs({"a.avi", "b.avi", "c.avi"})) driver.batch().AddFile(input.string());

    driver.Run([&](size_t row) {
        if (row == 0) {
            fs::remove_all(folder);
            if (c.replaceByFile) testing_support::WriteFile(dir_ / "out", "not a folder");
        } else if (row == 1) {
            fs::remove_all(dir_ / "out");
            ASSERT_TRUE(settings::PrepareOutputFolder(profile, s.outputFolder));
        }
    });
    EXPECT_EQ(driver.Statuses(), (std::vector<std::string>{"Completed", "Failed", "Completed"}));
    const FileListEntry& last = driver.batch().rows()[2];
    EXPECT_TRUE(DecodesCleanly(last.record.outputPath.empty() ? s.outputFolder + last.outputName
                                                              : last.record.outputPath));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OutputFolderFault,
    ::testing::Values(FolderCase{"IpodFolderRemoved", settings::IpodProfile, false},
                      FolderCase{"IpodFolderReplacedByAFile", settings::IpodProfile, true},
                      FolderCase{"PspFolderReplacedByAFile", settings::PspProfile, true}),
    [](const ::testing::TestParamInfo<FolderCase>& p) { return std::string(p.param.name); });

class InputDeleted : public FaultTest, public ::testing::WithParamInterface<int32_t> {};

// The first input is unlinked at the first progress of its conversion. One
// pass reads on from the open file; a second pass cannot open it again.
TEST_P(InputDeleted, EndsThatFileAndTheBatchGoesOn) {
    const int32_t passes = GetParam();
    const std::vector<fs::path> inputs = Inputs({"victim.avi", "other.avi"});
    std::atomic<bool> unlinked{false};
    BatchDriver driver(settings::IpodProfile(), [&](size_t row, const ProgressDetail&) {
        if (row == 0 && !unlinked.exchange(true)) fs::remove(inputs[0]);
    });
    const settings::ConversionSettings s = Settings(settings::IpodProfile(), passes);
    driver.batch().SetSettings(s);
    for (const fs::path& input : inputs) driver.batch().AddFile(input.string());
    driver.Run(nullptr);

    EXPECT_TRUE(unlinked.load());
    const std::vector<std::string> statuses = driver.Statuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], passes == 1 ? "Completed" : "Failed");
    if (statuses[0] == "Completed") {
        EXPECT_TRUE(DecodesCleanly(s.outputFolder + "victim.mp4"));
    }
    EXPECT_EQ(statuses[1], "Completed");
    EXPECT_TRUE(DecodesCleanly(s.outputFolder + "other.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Passes, InputDeleted, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int32_t>& p) {
                             return p.param == 1 ? std::string("OnePass") : std::string("TwoPasses");
                         });

struct FirstStepCase {
    const char* name;
    std::vector<std::string> media;  // ffmpeg arguments of the input
    int32_t format;                  // position in the iPod's format list
};

std::ostream& operator<<(std::ostream& out, const FirstStepCase& c) { return out << c.name; }

class StopAtTheFirstStep : public FaultTest, public ::testing::WithParamInterface<FirstStepCase> {};

// A stop answered by the very first progress call leaves a file that plays:
// the sound read before the stop is drained from the sound encoder into it,
// so there is a file even when the sound came first.
TEST_P(StopAtTheFirstStep, LeavesAPlayableFile) {
    const FirstStepCase& c = GetParam();
    const fs::path input = dir_ / "input.mkv";
    ASSERT_TRUE(testing_support::MakeMedia(c.media, input));
    const fs::path output = dir_ / "stopped.mp4";
    std::mutex m;
    std::condition_variable cv;
    int32_t code = -1;
    ProgressSink* self = nullptr;
    ProgressSink sink({nullptr,
                       [&](int32_t finished, int32_t) {
                           std::lock_guard lock(m);
                           code = finished;
                           cv.notify_one();
                       },
                       [&](const ProgressDetail&) { self->RequestCancel(); }});
    self = &sink;
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.format = c.format;
    WorkerEngine engine(0);
    ASSERT_EQ(engine.OpenInput(input.string()), 0);
    ASSERT_EQ(engine.Start(output.string(), settings::MakeJobParams(s, settings::IpodProfile()), sink), 0);
    {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, kHangGuard, [&] { return code >= 0; })) Hung("the stopped file");
    }
    engine.End();
    EXPECT_EQ(code, kFinishCanceled);
    ASSERT_TRUE(fs::exists(output));
    EXPECT_TRUE(DecodesCleanly(output));
}

const std::vector<std::string> kSoundFirst = {
    "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.5", "-f", "lavfi", "-i",
    "sine=sample_rate=48000:duration=1", "-vf", "setpts=PTS+0.5/TB", "-c:v", "ffv1", "-c:a", "pcm_s16le"};
const std::vector<std::string> kPicturesFirst = {
    "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
    "sine=sample_rate=48000:duration=0.5", "-af", "adelay=500:all=1", "-c:v", "ffv1", "-c:a", "pcm_s16le"};

INSTANTIATE_TEST_SUITE_P(
    Inputs, StopAtTheFirstStep,
    ::testing::Values(FirstStepCase{"SoundFirstH264", kSoundFirst, 0},
                      FirstStepCase{"SoundFirstMpeg4", kSoundFirst, 1},
                      FirstStepCase{"PicturesFirstH264", kPicturesFirst, 0},
                      FirstStepCase{"PicturesFirstMpeg4", kPicturesFirst, 1}),
    [](const ::testing::TestParamInfo<FirstStepCase>& p) { return std::string(p.param.name); });

}  // namespace
