// Faults around a batch of real conversions: the output folder goes away,
// an input is deleted while it is read, a stop lands on the first step.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "batch/batch_runner.h"
#include "convert/conversion_worker.h"
#include "settings/settings_file.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace engine;
using testing_support::BatchDriver;
using testing_support::DecodesCleanly;
using testing_support::TempDir;

namespace {

class FaultTest : public ::testing::Test {
public:
    // A second of pictures and sound, made once.
    static inline fs::path clip;

protected:
    static void SetUpTestSuite() { clip = testing_support::OneSecondClip(); }

    // Copies of the clip named after `names`, in the test's own folder.
    std::vector<fs::path> Inputs(const std::vector<std::string>& names) {
        std::vector<fs::path> inputs;
        for (const std::string& name : names) {
            inputs.push_back(dir_ / name);
            fs::copy_file(clip, inputs.back());
        }
        return inputs;
    }

    // Where the profile's outputs go with these settings.
    static fs::path OutputFolder(const settings::DeviceProfile& profile, const settings::ConversionSettings& s) {
        fs::path folder = fs::path(s.outputFolder).parent_path();  // without the trailing '/'
        if (!profile.outputSubfolders.empty()) folder /= profile.outputSubfolders[static_cast<size_t>(s.format)];
        return folder;
    }

    static std::string OutputOf(const FileListEntry& row, const settings::ConversionSettings& s) {
        return row.record.outputPath.empty() ? s.outputFolder + row.outputName : row.record.outputPath;
    }

    settings::ConversionSettings Settings(const settings::DeviceProfile& profile, int32_t passes) {
        settings::ConversionSettings s = settings::DefaultSettings(profile);
        s.outputFolder = (dir_ / "out").string() + "/";
        s.multipass = passes == 2 ? 1 : 0;
        EXPECT_TRUE(settings::PrepareOutputFolder(profile, s.outputFolder));
        // The device's folder, as an earlier run left it (the tests put
        // files there before the batch).
        fs::create_directories(OutputFolder(profile, s));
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
    EXPECT_TRUE(DecodesCleanly(OutputOf(driver.batch().rows()[2], s)));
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
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.format = c.format;
    WorkerEngine engine(settings::DeviceKind::Ipod);
    const std::vector<testing_support::FileEnd> ends =
        testing_support::ConvertOne(engine, input.string(), output.string(),
                                    settings::MakeJobParams(s, settings::IpodProfile()),
                                    [](ProgressSink& sink, const ProgressDetail&) { sink.RequestCancel(); });
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].outcome, Outcome::Canceled);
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

// Names of every entry in `folder`, hidden ones included.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct NamingCase {
    const char* name;
    const settings::DeviceProfile& (*profile)();
    // The rows' inputs, given the test's folder (holding clip.avi) and the
    // output folder (holding clip.mp4, the file that must stay).
    std::function<std::vector<fs::path>(const fs::path& dir, const fs::path& folder)> inputs;
    bool addedWhileRunning;  // the last input is added while the first file converts
};

std::ostream& operator<<(std::ostream& out, const NamingCase& c) { return out << c.name; }

class OutputNaming : public FaultTest, public ::testing::WithParamInterface<NamingCase> {};

// Whatever its spelling, and also when its row comes while the file that
// would replace it is being written, an input of the batch keeps its bytes.
TEST_P(OutputNaming, AnOutputNeverLandsOnAnInputOfTheBatch) {
    const NamingCase& c = GetParam();
    const settings::DeviceProfile& profile = c.profile();
    const settings::ConversionSettings s = Settings(profile, 1);
    const fs::path folder = OutputFolder(profile, s);
    fs::copy_file(clip, dir_ / "clip.avi");
    fs::copy_file(clip, folder / "clip.mp4");
    const std::string before = testing_support::ReadFile(folder / "clip.mp4");
    const std::vector<fs::path> inputs = c.inputs(dir_.path(), folder);

    BatchDriver* self = nullptr;
    BatchDriver driver(profile, nullptr, [&](size_t row) {
        if (c.addedWhileRunning && row == 0) self->batch().AddFile(inputs.back().string());
    });
    self = &driver;
    driver.batch().SetSettings(s);
    for (size_t i = 0; i + (c.addedWhileRunning ? 1 : 0) < inputs.size(); ++i)
        driver.batch().AddFile(inputs[i].string());
    driver.Run(nullptr);

    EXPECT_EQ(driver.Statuses(), std::vector<std::string>(inputs.size(), "Completed"));
    for (const FileListEntry& row : driver.batch().rows()) {
        EXPECT_NE(row.outputName, "clip.mp4");
        EXPECT_TRUE(DecodesCleanly(OutputOf(row, s)));
    }
    EXPECT_EQ(testing_support::ReadFile(folder / "clip.mp4"), before);
    for (const std::string& name : Entries(folder)) EXPECT_NE(name.front(), '.') << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, OutputNaming,
    ::testing::Values(
        NamingCase{"InputInTheOutputFolder", settings::IpodProfile,
                   [](const fs::path& dir, const fs::path& folder) {
                       return std::vector<fs::path>{dir / "clip.avi", folder / "clip.mp4"};
                   },
                   false},
        NamingCase{"InputSpeltAnotherWay", settings::PspProfile,
                   [](const fs::path& dir, const fs::path& folder) {
                       return std::vector<fs::path>{dir / "clip.avi",
                                                    folder / ".." / folder.filename() / "." / "clip.mp4"};
                   },
                   false},
        NamingCase{"HardLink", settings::IpodProfile,
                   [](const fs::path& dir, const fs::path& folder) {
                       fs::create_hard_link(folder / "clip.mp4", dir / "other.avi");
                       return std::vector<fs::path>{dir / "clip.avi", dir / "other.avi"};
                   },
                   false},
        NamingCase{"SymbolicLink", settings::PspProfile,
                   [](const fs::path& dir, const fs::path& folder) {
                       fs::create_symlink(folder / "clip.mp4", dir / "link.avi");
                       return std::vector<fs::path>{dir / "clip.avi", dir / "link.avi"};
                   },
                   false},
        NamingCase{"AddedWhileItsNameIsWritten", settings::IpodProfile,
                   [](const fs::path& dir, const fs::path& folder) {
                       return std::vector<fs::path>{dir / "clip.avi", folder / "clip.mp4"};
                   },
                   true},
        NamingCase{"AddedWhileItsNameIsWrittenWithAThumbnail", settings::PspProfile,
                   [](const fs::path& dir, const fs::path& folder) {
                       return std::vector<fs::path>{dir / "clip.avi", folder / "clip.mp4"};
                   },
                   true}),
    [](const ::testing::TestParamInfo<NamingCase>& p) { return std::string(p.param.name); });

class FullDisk : public FaultTest, public ::testing::WithParamInterface<const settings::DeviceProfile& (*)()> {};

// The file grows past a file-size limit (as on a full disk): it fails with
// the system's reason, and the finished file of an earlier run stays as it
// was, thumbnail included; nothing else is left. The next run replaces it.
TEST_P(FullDisk, FailsWithTheReasonAndTheOldFileStaysAsItWas) {
    const settings::DeviceProfile& profile = GetParam()();
    const bool psp = profile.kind == settings::DeviceKind::Psp;
    const settings::ConversionSettings s = Settings(profile, 1);
    const fs::path folder = OutputFolder(profile, s);
    testing_support::WriteFile(folder / "clip.mp4", "an earlier movie");
    if (psp) testing_support::WriteFile(folder / "clip.THM", "its thumbnail");
    const fs::path input = Inputs({"clip.avi"})[0];

    auto runOnce = [&](rlim_t limit) {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit lowered = old;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        BatchDriver driver(profile, nullptr);
        driver.batch().SetSettings(s);
        driver.batch().AddFile(input.string());
        driver.Run(nullptr);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return driver.batch().rows()[0];
    };
    const FileListEntry failed = runOnce(20000);
    EXPECT_EQ(StatusText(failed.status), "Failed");
    EXPECT_EQ(failed.failure, "cannot write " + (folder / "clip.mp4").string() + ": File too large");
    EXPECT_TRUE(failed.earlierKept);
    EXPECT_EQ(StatusWords(failed), "Failed: the earlier output was kept");
    EXPECT_EQ(testing_support::ReadFile(folder / "clip.mp4"), "an earlier movie");
    if (psp) {
        EXPECT_EQ(testing_support::ReadFile(folder / "clip.THM"), "its thumbnail");
    }
    EXPECT_EQ(Entries(folder), psp ? (std::vector<std::string>{"clip.THM", "clip.mp4"})
                                   : (std::vector<std::string>{"clip.mp4"}));

    const FileListEntry completed = runOnce(RLIM_INFINITY);
    EXPECT_EQ(StatusText(completed.status), "Completed");
    EXPECT_TRUE(completed.failure.empty());
    EXPECT_TRUE(DecodesCleanly(folder / "clip.mp4"));
    if (psp) {
        EXPECT_NE(testing_support::ReadFile(folder / "clip.THM"), "its thumbnail");
    }
    EXPECT_EQ(Entries(folder).size(), psp ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Builds, FullDisk, ::testing::Values(settings::IpodProfile, settings::PspProfile),
                         [](const auto& p) { return std::string(p.index == 0 ? "Ipod" : "Psp"); });

struct ReasonCase {
    const char* name;
    const settings::DeviceProfile& (*profile)();
    // Puts the case in place (the output folder is `folder`); returns the input.
    std::function<fs::path(const fs::path& dir, const fs::path& folder)> input;
    std::string reason;  // "<folder>" stands for the output folder
};

std::ostream& operator<<(std::ostream& out, const ReasonCase& c) { return out << c.name; }

class FailureReason : public FaultTest, public ::testing::WithParamInterface<ReasonCase> {};

// The failed row carries why: at the start (the input) or during the
// conversion (the output).
TEST_P(FailureReason, TheFailedRowSaysWhy) {
    const ReasonCase& c = GetParam();
    const settings::DeviceProfile& profile = c.profile();
    const settings::ConversionSettings s = Settings(profile, 1);
    const fs::path folder = OutputFolder(profile, s);
    const fs::path input = c.input(dir_.path(), folder);
    BatchDriver driver(profile, nullptr);
    driver.batch().SetSettings(s);
    driver.batch().AddFile(input.string());
    driver.Run(nullptr);
    std::string reason = c.reason;
    if (size_t at = reason.find("<folder>"); at != std::string::npos) reason.replace(at, 8, folder.string());
    EXPECT_EQ(driver.Statuses(), std::vector<std::string>{"Failed"});
    EXPECT_EQ(driver.batch().rows()[0].failure, reason);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureReason,
    ::testing::Values(
        ReasonCase{"NoMedia", settings::IpodProfile,
                   [](const fs::path& dir, const fs::path&) {
                       testing_support::WriteFile(dir / "notes.avi", std::string(4000, 'x'));
                       return dir / "notes.avi";
                   },
                   "not a media file"},
        ReasonCase{"NamedPipe", settings::PspProfile,
                   [](const fs::path& dir, const fs::path&) {
                       EXPECT_EQ(::mkfifo((dir / "live.ts").c_str(), 0600), 0);
                       return dir / "live.ts";
                   },
                   "a named pipe, not a regular file"},
        ReasonCase{"NameTakenByAFolder", settings::PspProfile,
                   [](const fs::path& dir, const fs::path& folder) {
                       fs::create_directory(folder / "clip.mp4");
                       fs::copy_file(FaultTest::clip, dir / "clip.avi");
                       return dir / "clip.avi";
                   },
                   "cannot write <folder>/clip.mp4: Is a directory"},
        ReasonCase{"OutputFolderIsAFile", settings::IpodProfile,
                   [](const fs::path& dir, const fs::path& folder) {
                       fs::remove_all(folder);
                       testing_support::WriteFile(folder, "not a folder");
                       fs::copy_file(FaultTest::clip, dir / "clip.avi");
                       return dir / "clip.avi";
                   },
                   "cannot write <folder>/clip.mp4: Not a directory"}),
    [](const ::testing::TestParamInfo<ReasonCase>& p) { return std::string(p.param.name); });

// Without a batch to rename it, an output that is its own input fails, and
// the input keeps its bytes.
TEST_F(FaultTest, AnOutputThatIsItsOwnInputFailsWithTheReason) {
    const fs::path input = Inputs({"clip.mp4"})[0];
    const std::string before = testing_support::ReadFile(input);
    WorkerEngine engine(settings::DeviceKind::Ipod);
    const settings::JobParams params =
        settings::MakeJobParams(settings::DefaultSettings(settings::IpodProfile()), settings::IpodProfile());
    const std::vector<testing_support::FileEnd> ends =
        testing_support::ConvertOne(engine, input.string(), (dir_ / "." / "clip.mp4").string(), params);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].outcome, Outcome::Failed);
    EXPECT_EQ(ends[0].reason, "the output would be written over the input");
    EXPECT_EQ(testing_support::ReadFile(input), before);
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"clip.mp4"});
}

}  // namespace
