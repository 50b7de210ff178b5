// Start converts the rows that are not Completed, and the Completed rows
// whose output has gone; "Convert Again" in a row's menu resets the row, or
// every selected row when it is one of them; with every row done, Start
// says so in the status line and converts nothing.
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "app/batch_notice.h"
#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/status_line.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace app_test {
namespace {

namespace fs = std::filesystem;

// Opens the row's menu and looks for `entry`; triggers it when `choose`
// holds and it is enabled. Whether it was there and enabled.
bool MenuEntry(app::MainWindow& window, int row, const QString& entry, bool choose) {
    bool enabled = false;
    QTimer answer;  // answers the menu once it is open
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        if (!menu) return;
        answer.stop();
        for (QAction* a : menu->actions())
            if (a->text() == entry && a->isEnabled()) {
                enabled = true;
                if (choose) a->trigger();
            }
        menu->close();
    });
    answer.start();
    const QRect cell = window.List()->visualRect(window.Model()->index(row, 0));
    emit window.List()->customContextMenuRequested(cell.center());
    return enabled;
}

TEST_F(WindowTest, StartLeavesDoneRowsAloneUntilTheyAreAskedAgain) {
    testing_support::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    settings::ConversionSettings s = settings::DefaultSettings(settings::IpodProfile());
    s.outputFolder = out.string() + "/";
    Make(settings::IpodProfile(), s);
    AddRows({"a.avi", "b.avi", "c.avi", "unopenable.avi"});
    window->Execute(app::ID_CONVERT_START);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(engine.Report(100));
        Settle();
    }
    ASSERT_THAT(Statuses(), ElementsAre("Completed", "Completed", "Completed", "Failed"));
    // a's and b's outputs are there; c's has gone.
    testing_support::WriteFile(out / "a.mp4", "movie");
    testing_support::WriteFile(out / "b.mp4", "movie");

    engine.opened.clear();
    prompts.log.clear();
    window->Execute(app::ID_CONVERT_START);
    EXPECT_FALSE(MenuEntry(*window, 0, QStringLiteral("Convert Again"), false));  // not while converting
    ASSERT_TRUE(engine.Report(100));
    Settle();
    EXPECT_THAT(engine.opened, ElementsAre("/in/c.avi", "/in/unopenable.avi"));
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "Completed", "Completed", "Failed"));
    EXPECT_THAT(prompts.log, ElementsAre("failed-notice", "next-step"));

    // Every row done: Start says so and converts nothing.
    testing_support::WriteFile(out / "c.mp4", "movie");
    Select({3});
    window->Execute(app::ID_FILE_DELETE);
    engine.opened.clear();
    prompts.log.clear();
    window->Execute(app::ID_CONVERT_START);
    EXPECT_THAT(engine.opened, IsEmpty());
    EXPECT_FALSE(window->Batch().busy());
    EXPECT_EQ(window->Status()->Text(), app::AllConvertedText());
    EXPECT_THAT(prompts.log, IsEmpty());

    // "Convert Again" on a selected row resets the selection; on another
    // row, that row alone.
    Select({0, 2});
    EXPECT_TRUE(MenuEntry(*window, 2, QStringLiteral("Convert Again"), true));
    EXPECT_THAT(Statuses(), ElementsAre("", "Completed", ""));
    window->Execute(app::ID_CONVERT_START);
    ASSERT_TRUE(engine.Report(100));
    Settle();
    ASSERT_TRUE(engine.Report(100));
    Settle();
    EXPECT_THAT(engine.opened, ElementsAre("/in/a.avi", "/in/c.avi"));
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "Completed", "Completed"));

    engine.opened.clear();
    EXPECT_TRUE(MenuEntry(*window, 1, QStringLiteral("Convert Again"), true));
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "", "Completed"));
    window->Execute(app::ID_CONVERT_START);
    ASSERT_TRUE(engine.Report(100));
    Settle();
    EXPECT_THAT(engine.opened, ElementsAre("/in/b.avi"));
}

}  // namespace
}  // namespace app_test
