// Closing the window, or ending the program by a signal, while the worker
// really converts: the file being written is finished as a playable movie
// before the window goes, and the rows not yet converted keep their input
// untouched.
#include <QApplication>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/status_line.h"
#include "app/stop_signals.h"
#include "engine/conversion_worker.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace app_test {
namespace {

// Far longer than the few seconds this takes even under the sanitizers:
// reaching it fails the test instead of stalling it.
constexpr std::chrono::seconds kHangGuard{90};

// Lets the window's queued calls run until `done` holds; false at the guard.
template <typename Done>
bool RunEventsUntil(Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Writes a file into a named pipe a little at a time on its own thread, so
// that the conversion reading it is still running when the test acts.
class SlowFeed {
public:
    SlowFeed(const fs::path& fifo, std::string bytes) : bytes_(std::move(bytes)) {
        // Opened for reading too, so that opening does not wait for the
        // reader; non-blocking, so that a full pipe never holds the thread.
        fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        thread_ = std::thread([this] { Feed(); });
    }
    ~SlowFeed() {
        stop_.store(true);
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    SlowFeed(const SlowFeed&) = delete;
    SlowFeed& operator=(const SlowFeed&) = delete;

    bool opened() const { return fd_ >= 0; }

private:
    void Feed() {
        size_t fed = 0;
        while (!stop_.load() && fd_ >= 0 && fed < bytes_.size()) {
            const size_t chunk = std::min<size_t>(2048, bytes_.size() - fed);
            const ssize_t n = ::write(fd_, bytes_.data() + fed, chunk);
            if (n > 0) fed += static_cast<size_t>(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The end of the input: the reader sees it once the pipe is empty.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::string bytes_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct CloseCase {
    const char* name;
    int signalNumber;  // 0: the window's Close, answered with "Yes"
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) { return out << c.name; }

class CloseDuringConversion : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseDuringConversion, TheFileBeingWrittenIsFinishedAndTheRestIsUntouched) {
    const CloseCase& c = GetParam();
    testing_support::TempDir dir;
    const fs::path recording = dir / "recording.ts";
    ASSERT_TRUE(testing_support::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=6", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=6", "-c:v", "mpeg2video", "-q:v", "4", "-c:a", "mp2",
         "-f", "mpegts"},
        recording));
    const fs::path next = dir / "next.avi";
    ASSERT_TRUE(testing_support::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                                            "mpeg4"},
                                           next));
    const std::string nextBytes = testing_support::ReadFile(next);
    const fs::path live = dir / "live.ts";
    ASSERT_EQ(::mkfifo(live.c_str(), 0600), 0);
    SlowFeed feed(live, testing_support::ReadFile(recording));
    ASSERT_TRUE(feed.opened());

    engine::WorkerEngine engine(settings::IpodProfile().deviceMode());
    FakePrompts prompts;
    FakeActions actions;
    prompts.confirmClose = true;
    app::MainWindow::Parts parts;
    parts.settings = settings::DefaultSettings(settings::IpodProfile());
    parts.settings.outputFolder = (dir / "out").string() + "/";
    fs::create_directories(dir / "out");
    parts.engine = &engine;
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.screen = QRect(0, 0, 1024, 768);
    auto window = std::make_unique<app::MainWindow>(settings::IpodProfile(), std::move(parts));
    window->show();
    app::StopSignals stopSignals([&] { window->CloseForStop(); });
    ASSERT_TRUE(stopSignals.watching());
    window->Model()->AddFiles({live.string(), next.string()});

    window->Execute(app::ID_CONVERT_START);
    // The status line shows a percentage once the file has run a second.
    ASSERT_TRUE(RunEventsUntil([&] { return window->Status()->Text().contains('%'); }))
        << window->Status()->Text().toStdString();
    ASSERT_TRUE(window->Batch().busy());

    if (c.signalNumber == 0) {
        window->Execute(app::SC_CLOSE);
        EXPECT_EQ(prompts.log, std::vector<std::string>{"confirm-close"});
    } else {
        ::kill(::getpid(), c.signalNumber);
    }
    ASSERT_TRUE(RunEventsUntil([&] { return !window->isVisible(); })) << "the window never closed";

    std::vector<std::string> statuses;
    for (const auto& row : window->Batch().rows()) statuses.push_back(row.status);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Canceled", ""}));
    window.reset();

    const fs::path part = dir / "out" / "live.mp4";
    std::string messages;
    int rc = testing_support::RunProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", part.string(), "-f", "null", "-"}, &messages);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(messages, "");
    std::string seconds;
    testing_support::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=duration", "-of", "csv=p=0", part.string()},
                                &seconds);
    EXPECT_GT(std::atof(seconds.c_str()), 0.5) << seconds;  // a second had gone by
    EXPECT_LT(std::atof(seconds.c_str()), 6.0) << seconds;
    EXPECT_FALSE(fs::exists(dir / "out" / "next.mp4"));
    EXPECT_EQ(testing_support::ReadFile(next), nextBytes);
    EXPECT_THAT(actions.log, ::testing::IsEmpty());
    if (c.signalNumber != 0) {
        EXPECT_THAT(prompts.log, ::testing::IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringConversion,
                         ::testing::Values(CloseCase{"CloseButtonAnsweredYes", 0},
                                           CloseCase{"TerminateSignal", SIGTERM},
                                           CloseCase{"InterruptSignal", SIGINT},
                                           CloseCase{"HangUpSignal", SIGHUP}),
                         [](const ::testing::TestParamInfo<CloseCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace app_test
