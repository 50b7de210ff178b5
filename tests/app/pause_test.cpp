// Pause while the worker really converts: the output stands still, and the
// file then goes on to its end, or stops, or the window closes, as asked.
#include <QAction>
#include <QApplication>
#include <QTest>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/status_line.h"
#include "convert/conversion_worker.h"
#include "tests/app/live_input.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace app_test {
namespace {

// Bytes of every file in the folder: the output, under whatever name it is
// being written.
// Bytes in the folder's files, and in the files this program writes there
// that have no name yet (open, seen through /proc).
uintmax_t FolderBytes(const fs::path& folder) {
    uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) bytes += e.file_size(ec);
    const std::string inside = folder.string() + "/";
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind(inside, 0) == 0 && target.string().ends_with(" (deleted)"))
            bytes += fs::file_size(e.path(), ec);  // follows the link to the open file
    }
    return bytes;
}

double SecondsOf(const fs::path& movie) {
    std::string seconds;
    testing_support::RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                 "csv=p=0", movie.string()},
                                &seconds);
    return std::atof(seconds.c_str());
}

enum class Then { Resume, Stop, Close };

struct PauseCase {
    const char* name;
    Then then;
    const char* status;  // of the row at the end
};

std::ostream& operator<<(std::ostream& out, const PauseCase& c) { return out << c.name; }

class PauseDuringConversion : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PauseDuringConversion, HoldsTheOutputStill) {
    const PauseCase& c = GetParam();
    testing_support::TempDir dir;
    const fs::path live = dir / "live.ts";
    ASSERT_TRUE(MakeRecording(live));
    ConvertingWindow converting(dir.path());
    std::unique_ptr<app::MainWindow>& window = converting.window;
    const fs::path& out = converting.out;
    QApplication::setActiveWindow(window.get());
    window->Model()->AddFiles({live.string()});

    window->Execute(app::ID_CONVERT_START);
    // Some of the movie has been written, and the file runs on.
    ASSERT_TRUE(RunEventsUntil([&] {
        return FolderBytes(out) > 0 && window->Status()->Text().contains('%');
    })) << window->Status()->Text().toStdString();
    ASSERT_TRUE(window->Batch().busy());

    window->Execute(app::ID_CONVERT_PAUSE);
    ASSERT_TRUE(RunEventsUntil([&] { return window->Batch().sink().Holding(); }));
    EXPECT_TRUE(window->Action(app::ID_CONVERT_PAUSE)->isChecked());
    EXPECT_EQ(window->Status()->RightText(), "Paused");
    EXPECT_TRUE(window->CommandEnabled(app::ID_CONVERT_CANCEL));
    const uintmax_t held = FolderBytes(out);
    const auto aSecondLater = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    ASSERT_TRUE(RunEventsUntil([&] { return std::chrono::steady_clock::now() >= aSecondLater; }));
    EXPECT_EQ(FolderBytes(out), held);
    EXPECT_TRUE(window->Batch().sink().Holding());

    switch (c.then) {
        case Then::Resume:
            QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
            EXPECT_FALSE(window->Batch().paused());
            break;
        case Then::Stop: window->Execute(app::ID_CONVERT_CANCEL); break;
        case Then::Close:
            converting.prompts.confirmClose = true;
            window->Execute(app::SC_CLOSE);
            break;
    }
    ASSERT_TRUE(RunEventsUntil([&] { return !window->Batch().busy(); })) << "the file never ended";
    QApplication::processEvents();
    EXPECT_EQ(engine::StatusText(window->Batch().rows()[0].status), c.status);
    EXPECT_EQ(window->isVisible(), c.then != Then::Close);
    EXPECT_FALSE(window->Batch().paused());
    window.reset();

    const fs::path movie = out / "live.mp4";
    std::string messages;
    EXPECT_EQ(testing_support::RunProgram(
                  {"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-f", "null", "-"}, &messages),
              0);
    EXPECT_EQ(messages, "");
    if (c.then == Then::Resume) {
        EXPECT_GT(SecondsOf(movie), 5.5);  // the whole recording
    } else {
        EXPECT_LT(SecondsOf(movie), 6.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, PauseDuringConversion,
                         ::testing::Values(PauseCase{"ResumeFinishesTheFile", Then::Resume, "Completed"},
                                           PauseCase{"StopWorksWhilePaused", Then::Stop, "Canceled"},
                                           PauseCase{"CloseWorksWhilePaused", Then::Close, "Canceled"}),
                         [](const ::testing::TestParamInfo<PauseCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace app_test
