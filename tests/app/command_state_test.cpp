// Command states: every enable rule, applied alike to the buttons and to
// the menu items; and the window's placement rules.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <set>

#include "app/caption_strip.h"
#include "app/commands.h"
#include "app/file_list_view.h"
#include "app/image_button_bar.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

using namespace app;
namespace fs = std::filesystem;

namespace app_test {
namespace {

// What the clipboard holds when the states are read: nothing, a local file URL, or the same path
// as plain text; across the cases only the URL form enables Paste.
enum class Clip { None, Files, Text };

// One row of the rule table: any governed command missing from `enabled` must be disabled in the
// button bar, in the menu and in CommandEnabled alike.
struct StateCase {
    const char* name;
    int rows;
    int focused;  // -1: none
    Clip clipboard;
    bool busy;
    std::set<int> enabled;  // among the commands that can be disabled
};

// The nine commands whose state depends on rows, focus, clipboard and batch; the commands checked
// further down as never disabled are left out on purpose.
const int kGoverned[] = {ID_FILE_ADD,      ID_FILE_PASTE,    ID_FILE_MOVEUP,
                         ID_FILE_MOVEDOWN, ID_FILE_DELETE,   ID_FILE_CLEARALL,
                         ID_CONVERT_START, ID_CONVERT_CANCEL, ID_CONVERT_PAUSE};

class CommandStateTest : public WindowTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CommandStateTest, ButtonsAndMenuFollowTheRules) {
    const StateCase& c = GetParam();
    Make();
    std::vector<std::string> names;
    for (int i = 0; i < c.rows; ++i) names.push_back("clip" + std::to_string(i) + ".avi");
    AddRows(names);
    // With -1 the current index is cleared, so rows can exist with no focused row, as in
    // RowsWithoutFocus.
    if (c.focused >= 0)
        Focus(c.focused);
    else
        window->List()->selectionModel()->clearCurrentIndex();
    // QClipboard takes ownership of the mime data, so it is not deleted here.
    auto* mime = new QMimeData;
    if (c.clipboard == Clip::Files) mime->setUrls({QUrl::fromLocalFile("/in/pasted.avi")});
    if (c.clipboard == Clip::Text) mime->setText("/in/pasted.avi");
    QGuiApplication::clipboard()->setMimeData(mime);
    // Focus is set again after Start so the busy cases keep the focused row they name, which the
    // assertion below requires.
    if (c.busy) {
        window->Execute(ID_CONVERT_START);
        ASSERT_TRUE(window->Batch().busy());
        if (c.focused >= 0) Focus(c.focused);
    }
    // Settle runs before reading the states, as the clipboard test further down shows a clipboard
    // change only shows after it.
    Settle();
    ASSERT_EQ(window->List()->FocusedRow(), c.focused);

    for (int id : kGoverned) {
        const bool expected = c.enabled.count(id) > 0;
        // A command with no button gives an invalid rect and is checked only through the menu and
        // CommandEnabled.
        if (window->Bar()->ButtonRect(id).isValid()) {
            EXPECT_EQ(window->Bar()->IsButtonEnabled(id), expected) << "button " << id;
        }
        // A null action means the command has no menu item, so only the other two checks apply.
        if (QAction* a = window->Action(id)) {
            EXPECT_EQ(a->isEnabled(), expected) << "menu " << id;
        }
        EXPECT_EQ(window->CommandEnabled(id), expected) << "command " << id;
    }
    // Never disabled.
    for (int id : {ID_CONVERT_OPTIONS, ID_HELP_ABOUT, ID_MENU_POPUP}) {
        EXPECT_TRUE(window->Bar()->IsButtonEnabled(id)) << id;
        EXPECT_TRUE(window->CommandEnabled(id)) << id;
    }
}

// For example Busy has three rows with the middle one focused, yet Move Up, Move Down, Delete,
// Clear All and Start are all off; Paste still follows the clipboard.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandStateTest,
    ::testing::Values(
        StateCase{"EmptyList", 0, -1, Clip::None, false, {ID_FILE_ADD}},
        StateCase{"ClipboardWithFiles", 0, -1, Clip::Files, false, {ID_FILE_ADD, ID_FILE_PASTE}},
        StateCase{"ClipboardWithText", 0, -1, Clip::Text, false, {ID_FILE_ADD}},
        StateCase{"OneRowFocused", 1, 0, Clip::None, false,
                  {ID_FILE_ADD, ID_FILE_DELETE, ID_FILE_CLEARALL, ID_CONVERT_START}},
        StateCase{"RowsWithoutFocus", 3, -1, Clip::None, false,
                  {ID_FILE_ADD, ID_FILE_DELETE, ID_FILE_CLEARALL, ID_CONVERT_START}},
        StateCase{"FirstRowFocused", 3, 0, Clip::None, false,
                  {ID_FILE_ADD, ID_FILE_MOVEDOWN, ID_FILE_DELETE, ID_FILE_CLEARALL,
                   ID_CONVERT_START}},
        StateCase{"MiddleRowFocused", 3, 1, Clip::None, false,
                  {ID_FILE_ADD, ID_FILE_MOVEUP, ID_FILE_MOVEDOWN, ID_FILE_DELETE,
                   ID_FILE_CLEARALL, ID_CONVERT_START}},
        StateCase{"LastRowFocused", 3, 2, Clip::None, false,
                  {ID_FILE_ADD, ID_FILE_MOVEUP, ID_FILE_DELETE, ID_FILE_CLEARALL,
                   ID_CONVERT_START}},
        // Files may still be added, as the keys and a drop add them.
        StateCase{"Busy", 3, 1, Clip::Files, true,
                  {ID_FILE_ADD, ID_FILE_PASTE, ID_CONVERT_CANCEL, ID_CONVERT_PAUSE}},
        StateCase{"BusyWithoutFilesToPaste", 3, 1, Clip::Text, true,
                  {ID_FILE_ADD, ID_CONVERT_CANCEL, ID_CONVERT_PAUSE}}),
    [](const ::testing::TestParamInfo<StateCase>& p) { return std::string(p.param.name); });

// Once the engine reports 100 the one-row batch ends, so Start comes back and Cancel goes; Paste
// then turns on from the clipboard change alone, with no command run.
TEST_F(WindowTest, StatesFollowTheBatchEndingAndTheClipboardChanging) {
    Make();
    AddRows({"a.avi"});
    window->Execute(ID_CONVERT_START);
    EXPECT_FALSE(window->CommandEnabled(ID_CONVERT_START));
    ASSERT_TRUE(engine.Report(100));
    Settle();
    EXPECT_FALSE(window->Batch().busy());
    EXPECT_TRUE(window->Bar()->IsButtonEnabled(ID_CONVERT_START));
    EXPECT_FALSE(window->Bar()->IsButtonEnabled(ID_CONVERT_CANCEL));

    EXPECT_FALSE(window->Bar()->IsButtonEnabled(ID_FILE_PASTE));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile("/in/b.avi")});
    QGuiApplication::clipboard()->setMimeData(mime);
    Settle();
    EXPECT_TRUE(window->Bar()->IsButtonEnabled(ID_FILE_PASTE));
}

// A command the menu and the button bar both offer goes by one name in
// both, and the help calls it by that name.
TEST_F(WindowTest, TheMenuTheButtonAndTheHelpNameStartAndStopAlike) {
    Make();
    const std::string help = testing_support::ReadFile(fs::path(APP_HELP_FOLDER) / "index.html");
    for (int id : {ID_CONVERT_START, ID_CONVERT_CANCEL}) {
        ASSERT_NE(window->Action(id), nullptr) << id;
        const QString menu = window->Action(id)->text();
        EXPECT_EQ(window->Bar()->ToolTipOf(id), menu) << id;
        EXPECT_NE(help.find("<b>" + menu.toStdString() + "</b>"), std::string::npos) << menu.toStdString();
    }
}

// 1024x768 gives 768x576 at ((1024-768)/2, (768-576)/2) = (128, 96); for 1366 wide, three quarters
// is 1024.5, kept as 1024, and x = (1366-1024)/2 = 171.
TEST(WindowPlacement, ThreeQuartersOfTheScreenCentred) {
    EXPECT_EQ(MainWindowRect(QRect(0, 0, 1024, 768)), QRect(128, 96, 768, 576));
    EXPECT_EQ(MainWindowRect(QRect(0, 0, 1366, 768)), QRect(171, 96, 1024, 576));
}

TEST(WindowPlacement, CaptionIsAtLeast26High) {
    // 18 is under the floor and gives 26; 30 is over it and comes back unchanged.
    EXPECT_EQ(CaptionStrip::HeightFor(18), 26);
    EXPECT_EQ(CaptionStrip::HeightFor(30), 30);
}

TEST(WindowPlacement, MenuPopupStaysOnAMonitor) {
    // The second monitor sits right of the first and spans x 1024 to 2303 and y 0 to 1023, since
    // QRect's right edge is left plus width minus one.
    const QList<QRect> screens = {QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)};
    // On a monitor: kept.
    EXPECT_EQ(KeepOnScreens(QPoint(1000, 700), screens), QPoint(1000, 700));
    // This point is below the first monitor's 767 bottom but inside the second, so it stays.
    EXPECT_EQ(KeepOnScreens(QPoint(2000, 900), screens), QPoint(2000, 900));
    // Right of every monitor: moved onto the nearest one's right edge.
    EXPECT_EQ(KeepOnScreens(QPoint(2400, 100), screens), QPoint(2303, 100));
    // Below the smaller monitor but not on any: x moved into the nearest.
    EXPECT_EQ(KeepOnScreens(QPoint(-50, 300), screens), QPoint(0, 300));
}

}  // namespace
}  // namespace app_test
