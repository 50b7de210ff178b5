// A batch as the window runs it, against a fake engine: row statuses, the
// status line, cancel, and what follows the end of a batch.
#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/status_line.h"
#include "settings/settings_file.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

using namespace app;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace app_test {
namespace {

settings::ConversionSettings WithShutdown(const settings::DeviceProfile& p) {
    settings::ConversionSettings s = settings::DefaultSettings(p);
    s.shutdown = 1;
    return s;
}

TEST_F(WindowTest, SecondFileUnopenable) {
    Make();
    AddRows({"a.avi", "unopenable.avi", "c.avi"});
    window->Execute(ID_CONVERT_START);
    EXPECT_EQ(window->Status()->Text(), "(1/3) a.avi Opening...");
    engine.Report(100);
    Settle();
    // The second fails at once and the third starts right away.
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "Failed", ""));
    EXPECT_EQ(engine.started.size(), 2u);
    EXPECT_TRUE(window->Batch().busy());
    EXPECT_THAT(prompts.log, IsEmpty());
    engine.Report(100);
    Settle();
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "Failed", "Completed"));
    EXPECT_EQ(window->Status()->Text(), "2 converted, 1 failed.");
    EXPECT_THAT(prompts.log, ElementsAre("failed-notice", "next-step"));
    EXPECT_FALSE(window->Batch().busy());
}

TEST_F(WindowTest, EveryFileFailing) {
    Make(settings::IpodProfile(), WithShutdown(settings::IpodProfile()));
    AddRows({"unopenable1.avi", "unopenable2.avi"});
    window->Execute(ID_CONVERT_START);
    Settle();
    EXPECT_THAT(Statuses(), ElementsAre("Failed", "Failed"));
    EXPECT_EQ(window->Status()->Text(), "0 converted, 2 failed.");
    // The notice alone: neither "Next step" nor the shutdown.
    EXPECT_THAT(prompts.log, ElementsAre("failed-notice"));
    EXPECT_THAT(actions.log, IsEmpty());
    EXPECT_TRUE(window->CommandEnabled(ID_CONVERT_START));
}

TEST_F(WindowTest, CancelDuringTheSecondOfThree) {
    Make();
    AddRows({"a.avi", "b.avi", "c.avi"});
    // A first batch leaves every row "Completed".
    window->Execute(ID_CONVERT_START);
    for (int i = 0; i < 3; ++i) {
        engine.Report(100);
        Settle();
    }
    prompts.log.clear();
    engine.started.clear();

    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    EXPECT_TRUE(engine.Report(40));
    ASSERT_TRUE(window->CommandEnabled(ID_CONVERT_CANCEL));
    window->Execute(ID_CONVERT_CANCEL);
    EXPECT_FALSE(engine.Report(41));  // the worker is told to stop
    Settle();
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "Canceled", "Completed"));
    EXPECT_EQ(engine.started.size(), 2u);  // the third was not started again
    EXPECT_THAT(prompts.log, IsEmpty());
    EXPECT_FALSE(window->Batch().busy());
    EXPECT_TRUE(window->CommandEnabled(ID_CONVERT_START));
    EXPECT_FALSE(window->CommandEnabled(ID_CONVERT_CANCEL));
}

TEST_F(WindowTest, CancelAfterTheFileReachedItsEnd) {
    Make();
    AddRows({"a.avi", "b.avi"});
    window->Execute(ID_CONVERT_START);
    engine.Report(100);  // posted, not yet handled
    window->Execute(ID_CONVERT_CANCEL);
    Settle();
    // The row the stop kept from starting is canceled too.
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "Canceled"));
    EXPECT_EQ(engine.started.size(), 1u);
    EXPECT_FALSE(window->Batch().busy());
    EXPECT_THAT(prompts.log, IsEmpty());
}

// At the end of a batch the status line says what happened, whatever the
// last file's progress text was.
struct EndCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<int32_t> reports;  // the running files' reports, in order; 0: Stop
    const char* statusLine;
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.name; }

class BatchEndText : public WindowTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(BatchEndText, SaysWhatHappened) {
    const EndCase& c = GetParam();
    Make();
    AddRows(c.rows);
    window->Execute(ID_CONVERT_START);
    for (int32_t report : c.reports) {
        if (report == 0) {
            window->Execute(ID_CONVERT_CANCEL);
            report = 15;
        }
        engine.Report(report);
        Settle();
    }
    ASSERT_FALSE(window->Batch().busy());
    EXPECT_EQ(window->Status()->Text().toStdString(), c.statusLine);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, BatchEndText,
    ::testing::Values(
        EndCase{"StoppedDuringAFile", {"a.avi", "clip.mkv", "c.avi"}, {100, 0}, "Stopped."},
        EndCase{"LastFileFailedToOpen", {"a.avi", "unopenable.avi"}, {100}, "1 converted, 1 failed."},
        EndCase{"LastFileFailedLater", {"a.avi", "b.avi"}, {100, -1}, "1 converted, 1 failed."},
        EndCase{"AllConverted", {"a.avi", "b.avi", "c.avi"}, {100, 100, 100}, "3 converted, 0 failed."}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST_F(WindowTest, ShutdownTickedPowersOffWithoutAnyDialog) {
    Make(settings::IpodProfile(), WithShutdown(settings::IpodProfile()));
    AddRows({"a.avi", "unopenable.avi", "c.avi"});
    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    engine.Report(100);
    Settle();
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "Failed", "Completed"));
    EXPECT_THAT(actions.log, ElementsAre("power-off"));
    EXPECT_THAT(prompts.log, IsEmpty());
}

TEST_F(WindowTest, FailureDuringConversionMarksTheRowOnly) {
    Make();
    AddRows({"a.avi", "b.avi"});
    window->Execute(ID_CONVERT_START);
    engine.Report(-1);
    Settle();
    engine.Report(100);
    Settle();
    EXPECT_THAT(Statuses(), ElementsAre("Failed", "Completed"));
    EXPECT_THAT(prompts.log, ElementsAre("next-step"));
}

TEST_F(WindowTest, FailedRowsSayWhyInTheirTooltipAndTheNotice) {
    Make();
    AddRows({"a.avi", "unopenable.avi", "c.avi"});
    window->Execute(ID_CONVERT_START);
    engine.Fail("cannot write /out/a.mp4: No space left on device");
    Settle();
    engine.Report(100);
    Settle();
    EXPECT_THAT(Statuses(), ElementsAre("Failed", "Failed", "Completed"));
    auto tooltip = [&](int row, int column) {
        return window->Model()->data(window->Model()->index(row, column), Qt::ToolTipRole).toString();
    };
    for (int column : {0, 1, 2}) {
        EXPECT_EQ(tooltip(0, column), "cannot write /out/a.mp4: No space left on device");
        EXPECT_EQ(tooltip(1, column), "not a media file");
        EXPECT_EQ(tooltip(2, column), "");
    }
    EXPECT_THAT(prompts.log, ElementsAre("failed-notice", "next-step"));
    EXPECT_THAT(prompts.failures, ElementsAre("a.avi: cannot write /out/a.mp4: No space left on device",
                                              "unopenable.avi: not a media file"));
    // A later success takes the reason away.
    window->Execute(ID_CONVERT_START);
    for (int i = 0; i < 2; ++i) {
        engine.Report(100);
        Settle();
    }
    EXPECT_EQ(tooltip(0, 0), "");
}

TEST_F(WindowTest, NextStepChoicesReachTheirActions) {
    Make();
    AddRows({"a.avi", "unopenable.avi", "c.avi"});
    prompts.nextStep = NextStepChoice{1, {}};
    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    engine.Report(100);
    Settle();
    EXPECT_THAT(actions.log, ElementsAre("library"));
    EXPECT_THAT(actions.rowsHanded, ElementsAre("a.mp4", "c.mp4"));

    actions.log.clear();
    prompts.nextStep = NextStepChoice{0, {}};
    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    engine.Report(100);
    Settle();
    EXPECT_THAT(actions.log, ElementsAre("open-folder /out/"));

    actions.log.clear();
    prompts.nextStep.reset();  // closed without a choice
    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    engine.Report(100);
    Settle();
    EXPECT_THAT(actions.log, IsEmpty());
}

TEST_F(WindowTest, PspCopyChoiceStoresTheDriveFirst) {
    testing_support::TempDir dir;
    const auto& psp = settings::PspProfile();
    settings::ConversionSettings s = settings::DefaultSettings(psp);
    s.outputFolder = "/out/";
    app::MainWindow::Parts parts;
    Make(psp, s);
    // A window that saves its settings.
    window.reset();
    parts.settings = s;
    parts.settingsFile = dir / "settings.ini";
    parts.engine = &engine;
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.screen = QRect(0, 0, 1024, 768);
    window = std::make_unique<app::MainWindow>(psp, std::move(parts));

    prompts.nextStep = NextStepChoice{1, DeviceDrive{"STICK", 5, "/media/stick"}};
    AddRows({"a.avi"});
    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    EXPECT_THAT(actions.log, ElementsAre("copy 5"));
    EXPECT_EQ(window->Settings().pspDrive, 5);
    const settings::ConversionSettings saved =
        settings::LoadSettings(psp, dir / "settings.ini", dir.path());
    EXPECT_EQ(saved.pspDrive, 5);
    EXPECT_EQ(engine.started, std::vector<std::string>{"/out/100MNV01/a.mp4"});
}

TEST_F(WindowTest, IpodChoiceStoresTheIpodAndPreselectsItNextTime) {
    testing_support::TempDir dir;
    const auto& ipod = settings::IpodProfile();
    settings::ConversionSettings s = settings::DefaultSettings(ipod);
    s.outputFolder = (dir / "out").string() + "/";
    s.ipodPath = "/media/ann/JOHN'S IPOD";
    Make(ipod, s, dir / "settings.ini");

    actions.drives = {{"OTHER", 2, "/media/ann/OTHER/"}, {"JOHN'S IPOD", 3, "/media/ann/JOHN'S IPOD/"}};
    prompts.nextStep = NextStepChoice{1, DeviceDrive{"OTHER", 2, "/media/ann/OTHER/"}};
    AddRows({"a.avi"});
    window->Execute(ID_CONVERT_START);
    engine.Report(100);
    Settle();
    EXPECT_EQ(prompts.askedDrive, 3);
    EXPECT_EQ(prompts.askedDrivePath, "/media/ann/JOHN'S IPOD");
    EXPECT_THAT(actions.log, ElementsAre("library"));
    EXPECT_EQ(actions.ipodPath, "/media/ann/OTHER/");
    EXPECT_EQ(window->Settings().ipodPath, "/media/ann/OTHER/");
    EXPECT_EQ(settings::LoadSettings(ipod, dir / "settings.ini", dir.path()).ipodPath, "/media/ann/OTHER/");
}

// Closing while a file converts asks first, then stops the file and closes
// only once its output has been finished.
TEST_F(WindowTest, CloseDuringConversionAsksAndWaitsForTheOutput) {
    Make();
    AddRows({"a.avi", "b.avi"});
    window->Execute(ID_CONVERT_START);

    prompts.confirmClose = false;
    window->Execute(ID_APP_EXIT);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(engine.Report(10));  // not stopped

    prompts.confirmClose = true;
    window->Execute(SC_CLOSE);
    EXPECT_THAT(prompts.log, ElementsAre("confirm-close", "confirm-close"));
    EXPECT_TRUE(window->isVisible());  // still waiting for the worker
    EXPECT_EQ(engine.ends, 0);
    EXPECT_FALSE(engine.Report(20));
    Settle();
    EXPECT_EQ(engine.ends, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_THAT(Statuses(), ElementsAre("Canceled", "Canceled"));
    EXPECT_THAT(actions.log, IsEmpty());
}

TEST_F(WindowTest, ClosingWhenIdleAsksNothing) {
    Make();
    window->Execute(ID_APP_EXIT);
    EXPECT_FALSE(window->isVisible());
    EXPECT_THAT(prompts.log, IsEmpty());
}

}  // namespace
}  // namespace app_test
