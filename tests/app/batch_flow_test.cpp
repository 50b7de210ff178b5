// A batch as the window runs it, against a fake engine: row statuses, the
// status line, cancel, and what follows the end of a batch.
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/status_line.h"
#include "settings/settings_file.h"
#include "tests/app/window_fixture.h"
#include "tests/support/engine_ref.h"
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

// A row that starts again shows that it is being converted, not what its
// last run ended with; rows still waiting keep theirs until they start.
TEST_F(WindowTest, ARowStartedAgainShowsItsNewState) {
    Make();
    AddRows({"a.avi", "b.avi"});
    auto shown = [&](int row, int role = Qt::DisplayRole) {
        return window->Model()->data(window->Model()->index(row, 2), role).toString().toStdString();
    };
    window->Execute(ID_CONVERT_START);
    EXPECT_EQ(shown(0), "Converting");
    engine.Report(100);
    Settle();
    engine.Fail("the pictures could not be decoded");
    Settle();
    ASSERT_THAT(Statuses(), ElementsAre("Completed", "Failed"));

    window->Execute(ID_CONVERT_START);
    EXPECT_THAT(Statuses(), ElementsAre("", "Failed"));
    EXPECT_EQ(shown(0), "Converting");
    EXPECT_EQ(shown(1), "Failed");
    engine.Report(100);
    Settle();
    EXPECT_THAT(Statuses(), ElementsAre("Completed", ""));
    EXPECT_EQ(shown(0), "Completed");
    EXPECT_EQ(shown(1), "Converting");
    EXPECT_EQ(shown(1, Qt::ToolTipRole), "");  // the old failure's reason went with it
    engine.Report(100);
    Settle();
    EXPECT_EQ(shown(1), "Completed");
}

// The line's report of the last batch goes as soon as the list changes; a
// running batch keeps its progress text when files are added.
TEST_F(WindowTest, TheBatchEndTextGoesWhenTheListChanges) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"files added", [this] { AddRows({"new.avi"}); }},
        {"Clear All", [this] { window->Execute(ID_FILE_CLEARALL); }},
        {"a row deleted",
         [this] {
             Select({0});
             window->Execute(ID_FILE_DELETE);
         }},
        {"files pasted",
         [this] {
             auto* mime = new QMimeData;
             mime->setUrls({QUrl::fromLocalFile("/in/pasted.avi")});
             QGuiApplication::clipboard()->setMimeData(mime);
             window->Execute(ID_FILE_PASTE);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        Make();
        AddRows({"a.avi", "b.avi"});
        window->Execute(ID_CONVERT_START);
        AddRows({"late.avi"});
        EXPECT_EQ(window->Status()->Text().toStdString(), "(1/2) a.avi Opening...");  // not cleared
        for (int i = 0; i < 3; ++i) {
            engine.Report(100);
            Settle();
        }
        ASSERT_EQ(window->Status()->Text().toStdString(), "3 converted, 0 failed.");
        const size_t rows = Names().size();
        change();
        Settle();
        EXPECT_NE(Names().size(), rows);
        EXPECT_EQ(window->Status()->Text().toStdString(), "");
        window.reset();
    }
}

// A name too long for the status line is shortened in its middle; the
// count, "Opening..." and the percentage stay whole, also beside the time
// left.
TEST_F(WindowTest, ALongNameGivesWayToThePercentage) {
    Make();
    const std::string name = "a very long holiday film name, " + std::string(200, 'x') + " part one of three.mkv";
    AddRows({name});
    window->Execute(ID_CONVERT_START);
    const QString opening = window->Status()->ShownText();
    EXPECT_TRUE(opening.startsWith("(1/1) a very long")) << opening.toStdString();
    EXPECT_TRUE(opening.contains(QChar(0x2026))) << opening.toStdString();
    EXPECT_TRUE(opening.endsWith("three.mkv Opening...")) << opening.toStdString();

    engine.Report(1);
    QTest::qWait(1100);  // the line takes a percentage once a second
    engine.Report(42);
    Settle();
    window->Status()->SetRightText("about 12 min left");
    ASSERT_TRUE(window->Status()->Text().endsWith("  42%")) << window->Status()->Text().toStdString();
    const QString progress = window->Status()->ShownText();
    EXPECT_TRUE(progress.startsWith("(1/1)  a very long")) << progress.toStdString();
    EXPECT_TRUE(progress.contains(QChar(0x2026))) << progress.toStdString();
    EXPECT_TRUE(progress.endsWith(".mkv  42%")) << progress.toStdString();
}

TEST(StatusText, OnlyTheNameGivesWayUntilNothingElseFits) {
    const QFont font("DejaVu Sans", 9);
    const QFontMetrics fm(font);
    const QString text = "(2/5)  " + QString(60, 'n') + ".avi  37%";
    const qsizetype from = 7, length = 64;
    const int whole = fm.horizontalAdvance(text);
    const int around = fm.horizontalAdvance("(2/5)    37%");
    EXPECT_EQ(app::FitStatusText(text, from, length, fm, whole), text);
    for (int width : {whole - 1, whole / 2, around + fm.horizontalAdvance(QString::fromUtf8("nn\u2026.avi")) + 2}) {
        SCOPED_TRACE(width);
        const QString fitted = app::FitStatusText(text, from, length, fm, width);
        EXPECT_LE(fm.horizontalAdvance(fitted), width);
        EXPECT_TRUE(fitted.startsWith("(2/5)  n")) << fitted.toStdString();
        EXPECT_TRUE(fitted.endsWith("  37%")) << fitted.toStdString();
        EXPECT_TRUE(fitted.contains(QChar(0x2026))) << fitted.toStdString();
    }
    // Too narrow for more than the name's mark, or no name given: the end is cut.
    for (const auto& [width, nameFrom] : {std::pair{around / 2, from}, std::pair{whole / 2, qsizetype{-1}}}) {
        const QString fitted = app::FitStatusText(text, nameFrom, length, fm, width);
        EXPECT_LE(fm.horizontalAdvance(fitted), width);
        EXPECT_TRUE(fitted.startsWith("(2/")) << fitted.toStdString();
        EXPECT_TRUE(fitted.endsWith(QChar(0x2026))) << fitted.toStdString();
    }
}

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
    parts.makeEngine = testing_support::LanesOf(engine);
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

// The close question and the end of the batch, in either order: the batch
// ends before the question is answered (its dialogs run meanwhile), or the
// answer comes first. A window left open works on as before.
struct CloseOrderCase {
    const char* name;
    bool endsWhileAsking;
    bool answer;  // Yes: stop and close
};

std::ostream& operator<<(std::ostream& out, const CloseOrderCase& c) { return out << c.name; }

class CloseQuestionAndBatchEnd : public WindowTest, public ::testing::WithParamInterface<CloseOrderCase> {};

TEST_P(CloseQuestionAndBatchEnd, MeetCleanly) {
    const CloseOrderCase& c = GetParam();
    Make();
    AddRows({"a.avi"});
    window->Execute(ID_CONVERT_START);
    prompts.confirmClose = c.answer;
    if (c.endsWhileAsking)
        prompts.whileAskingToClose = [&] {
            ASSERT_TRUE(engine.Report(100));
            Settle();
            ASSERT_FALSE(window->Batch().busy());
        };
    window->Execute(SC_CLOSE);
    prompts.whileAskingToClose = nullptr;
    if (!c.endsWhileAsking) {
        // The file goes on to its end, or stops at its next report.
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(engine.Report(100), !c.answer);
    }
    Settle();
    EXPECT_FALSE(window->Batch().busy());
    EXPECT_THAT(Statuses(), ElementsAre("Completed"));
    // "Next step" follows a batch that ended by itself, never one the answer ended.
    if (c.endsWhileAsking || !c.answer)
        EXPECT_THAT(prompts.log, ElementsAre("confirm-close", "next-step"));
    else
        EXPECT_THAT(prompts.log, ElementsAre("confirm-close"));
    EXPECT_EQ(window->isVisible(), !c.answer);
    if (c.answer) return;

    // Left open: the status line tells the batch's end, and the next batch
    // runs and ends as any other, asking again on close.
    EXPECT_EQ(window->Status()->Text().toStdString(), "1 converted, 0 failed.");
    prompts.log.clear();
    window->Execute(ID_CONVERT_START);
    ASSERT_TRUE(engine.Report(100));
    Settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_THAT(prompts.log, ElementsAre("next-step"));
    window->Execute(ID_CONVERT_START);
    prompts.confirmClose = true;
    window->Execute(SC_CLOSE);
    EXPECT_THAT(prompts.log, ElementsAre("next-step", "confirm-close"));
    EXPECT_FALSE(engine.Report(50));
    Settle();
    EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, CloseQuestionAndBatchEnd,
    ::testing::Values(CloseOrderCase{"YesBeforeTheEnd", false, true},
                      CloseOrderCase{"NoBeforeTheEnd", false, false},
                      CloseOrderCase{"EndWhileAskedThenYes", true, true},
                      CloseOrderCase{"EndWhileAskedThenNo", true, false}),
    [](const ::testing::TestParamInfo<CloseOrderCase>& p) { return std::string(p.param.name); });

TEST_F(WindowTest, ClosingWhenIdleAsksNothing) {
    Make();
    window->Execute(ID_APP_EXIT);
    EXPECT_FALSE(window->isVisible());
    EXPECT_THAT(prompts.log, IsEmpty());
}

}  // namespace
}  // namespace app_test
