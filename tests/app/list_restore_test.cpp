// The list kept beside the settings: written on every change, read back when
// the window opens, after a normal close, after a kill, and from a damaged
// file.
#include <QApplication>
#include <QProcess>
#include <cstdio>
#include <thread>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "batch/saved_file_list.h"
#include "tests/app/live_input.h"
#include "tests/support/engine_ref.h"
#include "tests/app/window_child.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace app_test {

namespace {

// Several passes let calls queued by earlier calls run as well.
void LetEventsRun() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

// A first batch completes every row; in the second, row b is being
// converted when the window closes or is killed.
int RunWindowChild(const std::string& listFile, const std::string& ending) {
    // Runs in a child process. The parent reads the list file this child leaves behind.
    FakeEngine engine;
    FakePrompts prompts;
    FakeActions actions;
    // The close prompt answers yes, so exiting goes ahead.
    prompts.confirmClose = true;
    app::MainWindow::Parts parts;
    parts.settings = settings::DefaultSettings(settings::IpodProfile());
    parts.settings.outputFolder = "/out/";
    parts.makeEngine = testing_support::LanesOf(engine);
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.screen = QRect(0, 0, 1024, 768);
    parts.listFile = listFile;
    app::MainWindow window(settings::IpodProfile(), std::move(parts));
    window.show();
    window.Model()->AddFiles({"/in/a.avi", "/in/b.avi", "/in/c.avi"});
    // The first batch completes all three rows. In the second, one Report(100) completes a, so b
    // is the running file when the child says ready.
    for (int batch = 0; batch < 2; ++batch) {
        window.Execute(app::ID_CONVERT_START);
        for (int file = 0; file < (batch == 0 ? 3 : 1); ++file) {
            engine.Report(100);
            LetEventsRun();
        }
    }
    // The parent waits for this line before killing the child or letting it close. The flush
    // matters because stdout to a pipe is buffered.
    std::printf("ready\n");
    std::fflush(stdout);
    // For a kill, the child keeps handling events until the parent ends it; this loop never exits.
    if (ending == "kill") {
        for (;;) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Close asks, stops the file, and closes once the file has ended.
    window.Execute(app::ID_APP_EXIT);
    // A progress report after the stop gives the stopped file its chance to end, so the window can
    // close.
    engine.Report(20);
    RunEventsUntil([&] { return !window.isVisible(); });
    // Exit code 0 only if the window really closed.
    return window.isVisible() ? 1 : 0;
}

namespace {

struct RestoreCase {
    const char* name;
    // A null ending means the list file is written damaged instead of coming from a child.
    const char* ending;  // of the child's window; nullptr: a damaged file instead
    std::vector<std::string> statuses;
};

std::ostream& operator<<(std::ostream& out, const RestoreCase& c) { return out << c.name; }

class ListRestore : public WindowTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(ListRestore, TheListComesBack) {
    const RestoreCase& c = GetParam();
    testing_support::TempDir dir;
    listFile = dir / "filelist.txt";
    if (c.ending) {
        QProcess child;
        // The child's error output goes to the test's own, so its failures show up in the log.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same program again, passing kWindowChildOption, the list path and the
        // ending.
        child.start(QStringLiteral("/proc/self/exe"),
                    {QString::fromLatin1(kWindowChildOption), QString::fromStdString(listFile.string()),
                     QString::fromLatin1(c.ending)});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray said;
        while (!said.contains("ready\n") && child.waitForReadyRead(90000)) said += child.readAll();
        ASSERT_TRUE(said.contains("ready\n")) << said.toStdString();
        if (std::string(c.ending) == "kill") child.kill();  // SIGKILL: nothing is tidied up
        ASSERT_TRUE(child.waitForFinished(90000));
        if (std::string(c.ending) == "kill") {
            // A killed child ends as a crash exit, not a normal one.
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0);
        }
    } else {
        // Writes a header line and one row that cannot be read as a valid entry.
        testing_support::WriteFile(listFile, "file list 1\nCompleted\t0\t/in/a.avi\ta.m\x01\xff\n");
    }

    // The window reads listFile, which was set above.
    Make();
    EXPECT_EQ(Statuses(), c.statuses);
    if (c.ending) {
        EXPECT_THAT(Names(), ElementsAre("a.avi", "b.avi", "c.avi"));
        EXPECT_EQ(window->Model()->Row(1).outputName, "b.mp4");
        EXPECT_EQ(engine::InputPathOf(window->Model()->Row(1)), "/in/b.avi");
    } else {
        // A damaged file gives an empty list and is replaced by one.
        Settle();
        // After Settle the window has rewritten the damaged file: it now reads as a valid, empty
        // list.
        const engine::LoadedFileList stored = engine::LoadFileList(listFile);
        EXPECT_EQ(stored.state, engine::LoadedFileList::State::Read);
        EXPECT_THAT(stored.rows, IsEmpty());
    }
}

// The last lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Endings, ListRestore,
    ::testing::Values(
        RestoreCase{"AfterClose", "close", {"Completed", "Canceled", "Completed"}},
        // The row being converted comes back as waiting, though it had
        // completed in the batch before.
        RestoreCase{"AfterKill", "kill", {"Completed", "", "Completed"}},
        RestoreCase{"FromADamagedFile", nullptr, {}}),
    [](const ::testing::TestParamInfo<RestoreCase>& p) { return std::string(p.param.name); });

// What the file holds, as (input name, status) pairs.
std::vector<std::pair<std::string, std::string>> Stored(const fs::path& file) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& row : engine::LoadFileList(file).rows) out.emplace_back(row.inputName, engine::StatusText(row.status));
    return out;
}

std::vector<std::pair<std::string, std::string>> Shown(const app::MainWindow& w) {
    std::vector<std::pair<std::string, std::string>> out;
    // Batch() is called on a non-const window, hence the const_cast.
    for (const auto& row : const_cast<app::MainWindow&>(w).Batch().rows())
        out.emplace_back(row.inputName, engine::StatusText(row.status));
    return out;
}

TEST_F(WindowTest, EveryChangeOfTheListIsWritten) {
    testing_support::TempDir dir;
    listFile = dir / "filelist.txt";
    Make();
    // Each change runs in order on the same list, and the list file is compared with the window
    // after each one.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"add", [&] { AddRows({"a.avi", "b.avi", "c.avi", "d.avi"}); }},
        {"move", [&] { Focus(0); window->Execute(app::ID_FILE_MOVEDOWN); }},
        {"delete", [&] { Select({3}); window->Execute(app::ID_FILE_DELETE); }},
        {"status", [&] {
             // Three reports, each followed by Settle, change row statuses while the batch runs.
             window->Execute(app::ID_CONVERT_START);
             engine.Report(100);
             Settle();
             engine.Report(-1);
             Settle();
             engine.Report(100);
         }},
        {"clear", [&] { window->Execute(app::ID_FILE_CLEARALL); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        Settle();
        EXPECT_EQ(Stored(listFile), Shown(*window)) << "after " << name;
        // An empty window goes with an empty list in the file, and a non-empty window with rows in
        // it.
        EXPECT_EQ(window->Model()->rowCount() > 0, !Stored(listFile).empty()) << name;
    }
}

}  // namespace
}  // namespace app_test
