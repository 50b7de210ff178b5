// The statistics of two passes: in a folder of the run's own that another
// user cannot place anything in, gone when the run ends, and cleared away
// by a later run when a killed one left it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "codec/video_encoder.h"
#include "convert/statistics_file.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Points TMPDIR at a folder of the test's for the test's length.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& folder) {
        const char* old = std::getenv("TMPDIR");
        old_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (old_) setenv("TMPDIR", old_->c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

// As another user (nobody), makes a symbolic link to `target` at each of
// `names`; how many it could make.
int PlantLinksAsAnotherUser(const fs::path& target, const std::vector<std::string>& names) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        int made = 0;
        for (const std::string& name : names)
            if (::symlink(target.c_str(), name.c_str()) == 0) ++made;
        ::_exit(made);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Both passes of an encoder on ten grey 160x120 pictures, its statistics at
// `path`.
void EncodeTwoPasses(media::VideoCodec codec, const std::string& path) {
    settings::VideoJobParams job;
    job.bitrateKbps = 256;
    job.useBitrate = true;
    job.width = 160;
    job.height = 120;
    job.frameRateNum = 25;
    job.frameRateDen = 1;
    job.statsFile = path;
    job.encoderThreads = 1;
    const std::vector<uint8_t> grey(160 * 120 * 3 / 2, 128);
    std::vector<uint8_t> out(160 * 120 * 4);
    for (int32_t pass : {1, 2}) {
        job.passMode = pass;
        std::unique_ptr<codec::VideoEncoder> encoder = codec::CreateVideoEncoder(codec);
        ASSERT_TRUE(encoder->Open(job).ok()) << "pass " << pass;
        bool key = false;
        for (int i = 0; i < 10; ++i) encoder->Encode(grey.data(), grey.size(), out.data(), out.size(), &key);
        while (encoder->Encode(nullptr, 0, out.data(), out.size(), &key) > 0) {
        }
        encoder->Close();
    }
}

// Another user who watches a shared temporary folder plants links at every
// name the encoders open, between the making of the statistics' name and
// their first pass: what the links point to stays as it was.
TEST(StatisticsFile, LinksPlantedAtItsNamesReachNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    testing_support::TempDir dir;
    ::chmod(dir.path().c_str(), 0711);  // others may pass through
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);  // anyone writes here; not sticky, so links are followed
    const fs::path victim = dir / "victim.txt";
    testing_support::WriteFile(victim, "the user's own words");
    TemporaryFolder temp(shared);
    for (media::VideoCodec codec : {media::VideoCodec::H264, media::VideoCodec::Mpeg4Part2}) {
        SCOPED_TRACE(static_cast<int>(codec));
        std::string folder;
        {
            StatisticsFile statistics;
            ASSERT_TRUE(statistics.Make(settings::DeviceKind::Ipod));
            folder = fs::path(statistics.path()).parent_path().string();
            EXPECT_EQ(fs::path(folder).parent_path(), shared);
            // The statistics and the files the encoders keep beside them.
            std::vector<std::string> names;
            for (const char* suffix : {"", ".temp", ".mbtree", ".mbtree.temp"})
                names.push_back(statistics.path() + suffix);
            EXPECT_EQ(PlantLinksAsAnotherUser(victim, names), 0);
            EncodeTwoPasses(codec, statistics.path());
            EXPECT_TRUE(fs::exists(statistics.path()));
        }
        EXPECT_EQ(testing_support::ReadFile(victim), "the user's own words");
        EXPECT_FALSE(fs::exists(folder));  // removed with what was in it
    }
}

// Folders that runs killed on the way left behind go; one a live run holds,
// and anything that only looks like one, stay.
TEST(StatisticsFile, ALaterRunRemovesOnlyWhatNoLiveRunHolds) {
    testing_support::TempDir dir;
    const fs::path left = dir / "pelicast-passes-k1ll3d";
    fs::create_directory(left);
    testing_support::WriteFile(left / "statistics", "#options: 160x120\n");
    testing_support::WriteFile(left / "statistics.temp", "in = 0 out = 0\n");
    const fs::path leftPsp = dir / "gannetcast-passes-k1ll3d";
    fs::create_directory(leftPsp);
    const fs::path held = dir / "pelicast-passes-4l1v3";
    fs::create_directory(held);
    testing_support::WriteFile(held / "statistics", "in use");
    const int lock = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // A link with the name: its target is no run's folder.
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    testing_support::WriteFile(elsewhere / "keep", "keep");
    fs::create_directory_symlink(elsewhere, dir / "pelicast-passes-l1nk");
    const fs::path other = dir / "other-passes-abc";
    fs::create_directory(other);

    RemoveStaleStatistics(dir.path());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(leftPsp));
    EXPECT_EQ(testing_support::ReadFile(held / "statistics"), "in use");
    EXPECT_EQ(testing_support::ReadFile(elsewhere / "keep"), "keep");
    EXPECT_TRUE(fs::is_symlink(dir / "pelicast-passes-l1nk"));
    EXPECT_TRUE(fs::exists(other));

    ::close(lock);  // the run holding it ended
    RemoveStaleStatistics(dir.path());
    EXPECT_FALSE(fs::exists(held));
}

// A run's own folder is held while it lives: another run's clean-up leaves
// it alone.
TEST(StatisticsFile, ItsFolderIsPrivateAndHeldWhileItLives) {
    testing_support::TempDir dir;
    TemporaryFolder temp(dir.path());
    StatisticsFile statistics;
    ASSERT_TRUE(statistics.Make(settings::DeviceKind::Psp));
    const fs::path folder = fs::path(statistics.path()).parent_path();
    EXPECT_EQ(folder.filename().string().rfind("gannetcast-passes-", 0), 0u) << folder;
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    testing_support::WriteFile(statistics.path(), "pass one");
    RemoveStaleStatistics(dir.path());
    EXPECT_EQ(testing_support::ReadFile(statistics.path()), "pass one");
}

}  // namespace
