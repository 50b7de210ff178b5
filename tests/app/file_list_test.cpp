// The file list: add, paste, drop, move, delete and clear, by commands and
// by keys.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/commands.h"
#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_support.h"

using namespace app;
using testing_support::TempDir;
using testing_support::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace app_test {
namespace {

// Builds mime data with each path as a local-file URL, in the given order. The caller owns the
// result: the paste tests hand it to the clipboard, which takes it over, and the drop test keeps
// it in a unique_ptr.
QMimeData* UrlsOf(const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    return mime;
}

// A folder with two files, a hidden file and a subfolder.
struct DropFolder {
    TempDir dir;
    // Expected result: only one.avi and notes.txt come from this folder, so the dot-named file and
    // the contents of sub are not added.
    DropFolder() {
        WriteFile(dir / "one.avi", "x");
        WriteFile(dir / "notes.txt", "x");
        WriteFile(dir / ".hidden.avi", "x");
        std::filesystem::create_directory(dir / "sub");
        WriteFile(dir / "sub" / "inner.avi", "x");
    }
    // Gives the folder as a QString, for UrlsOf.
    QString path() const { return QString::fromStdString(dir.path().string()); }
};

TEST_F(WindowTest, AddDialogFilesBecomeRowsInOrder) {
    Make(settings::PspProfile());
    // The first path has an upper-case extension and the second has none. The third repeats the
    // first, showing that a duplicate becomes its own row.
    prompts.filesToAdd = {"/in/Holiday.AVI", "/in/noext", "/in/Holiday.AVI"};
    window->Execute(ID_FILE_ADD);
    const auto& rows = window->Batch().rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].inputName, "Holiday.AVI");
    // The output name swaps the extension for .mp4, so Holiday.AVI gives Holiday.mp4; a name with
    // no extension just gets .mp4 appended.
    EXPECT_EQ(rows[0].outputName, "Holiday.mp4");
    EXPECT_EQ(rows[1].outputName, "noext.mp4");
    EXPECT_EQ(rows[2].inputName, "Holiday.AVI");  // duplicates are kept
    EXPECT_EQ(rows[0].record.inputPath, "/in/Holiday.AVI");
    // A new record has no output path, format 0 and an empty status.
    EXPECT_EQ(rows[0].record.outputPath, "");
    EXPECT_EQ(rows[0].record.format, 0);
    EXPECT_THAT(Statuses(), ElementsAre("", "", ""));
    // Column 1 of the model shows the row's output name.
    EXPECT_EQ(window->Model()->data(window->Model()->index(1, 1), Qt::DisplayRole).toString(),
              QString("noext.mp4"));
}

TEST_F(WindowTest, PasteTakesFilesAndFolderEntries) {
    DropFolder folder;
    Make();
    QGuiApplication::clipboard()->setMimeData(UrlsOf({"/in/first.avi", folder.path()}));
    window->Execute(ID_FILE_PASTE);
    // The plain file comes first. The folder's entries follow in no fixed order, hence
    // UnorderedElementsAre.
    EXPECT_EQ(Names().front(), "first.avi");
    EXPECT_THAT(Names(), UnorderedElementsAre("first.avi", "one.avi", "notes.txt"));
}

TEST_F(WindowTest, PasteReadsTheFileManagersCopiedFilesList) {
    Make();
    auto* mime = new QMimeData;
    // The body is the word "copy" followed by one file URL per line. The %20 decodes to a space,
    // which gives the name "a b.avi".
    mime->setData("x-special/gnome-copied-files", "copy\nfile:///in/a%20b.avi\nfile:///in/c.mkv\n");
    QGuiApplication::clipboard()->setMimeData(mime);
    // Lets the window see the new clipboard contents, so Paste is enabled before the key press.
    Settle();
    EXPECT_TRUE(window->CommandEnabled(ID_FILE_PASTE));
    QTest::keyClick(window->List(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_THAT(Names(), ElementsAre("a b.avi", "c.mkv"));
    // Shift+Insert pastes the same two files again, and duplicates are kept: 2 + 2 = 4 rows.
    QTest::keyClick(window->List(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Names().size(), 4u);
}

TEST_F(WindowTest, PasteWithoutFilesAddsNothing) {
    Make();
    auto* mime = new QMimeData;
    // Plain text, even text that looks like a path, is not taken as a file.
    mime->setText("/in/a.avi");
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::keyClick(window->List(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_THAT(Names(), IsEmpty());
}

TEST_F(WindowTest, DroppedFilesAndFoldersAreAdded) {
    DropFolder folder;
    Make();
    // Unlike the clipboard, the events below do not take over the mime data, so the test keeps
    // ownership.
    std::unique_ptr<QMimeData> mime(UrlsOf({folder.path(), "/in/last.wmv"}));
    QWidget* target = window->List()->viewport();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    // The viewport only receives the drop if it accepted the drag-enter.
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 3u);
    // The folder was listed first, so its entries come first and last.wmv comes last.
    EXPECT_EQ(names.back(), "last.wmv");
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 2),
                UnorderedElementsAre("one.avi", "notes.txt"));
}

TEST_F(WindowTest, MovedRowTakesSelectionAndFocusAlong) {
    Make();
    AddRows({"a.avi", "b.avi", "c.avi"});
    Select({2});
    Focus(2);
    // Keyboard focus must be on the list for the key clicks below to reach it.
    window->List()->setFocus();
    // A plain Up key moves the focused row itself, not just the focus: b and c swap places.
    QTest::keyClick(window->List(), Qt::Key_Up);
    EXPECT_THAT(Names(), ElementsAre("a.avi", "c.avi", "b.avi"));
    EXPECT_EQ(window->List()->FocusedRow(), 1);
    EXPECT_THAT(SelectedRows(), ElementsAre(1));

    // The command does the same as the key.
    window->Execute(ID_FILE_MOVEUP);
    EXPECT_THAT(Names(), ElementsAre("c.avi", "a.avi", "b.avi"));
    EXPECT_EQ(window->List()->FocusedRow(), 0);
    EXPECT_THAT(SelectedRows(), ElementsAre(0));

    // At the top nothing changes.
    QTest::keyClick(window->List(), Qt::Key_Up);
    EXPECT_THAT(Names(), ElementsAre("c.avi", "a.avi", "b.avi"));

    // Each Down press moves c one row lower, from 0 to 2.
    QTest::keyClick(window->List(), Qt::Key_Down);
    QTest::keyClick(window->List(), Qt::Key_Down);
    EXPECT_THAT(Names(), ElementsAre("a.avi", "b.avi", "c.avi"));
    EXPECT_EQ(window->List()->FocusedRow(), 2);
    EXPECT_THAT(SelectedRows(), ElementsAre(2));
    // c is already at the bottom, so Move Down changes nothing.
    window->Execute(ID_FILE_MOVEDOWN);
    EXPECT_THAT(Names(), ElementsAre("a.avi", "b.avi", "c.avi"));
}

TEST_F(WindowTest, MovingAnUnselectedFocusedRowKeepsTheOtherSelection) {
    Make();
    AddRows({"a.avi", "b.avi"});
    Select({0});
    Focus(1);
    // The focused row b moves. Selection stays with row a, which is pushed from row 0 to row 1.
    window->Execute(ID_FILE_MOVEUP);
    EXPECT_THAT(Names(), ElementsAre("b.avi", "a.avi"));
    EXPECT_EQ(window->List()->FocusedRow(), 0);
    EXPECT_THAT(SelectedRows(), ElementsAre(1));  // "a" stays selected
}

TEST_F(WindowTest, DeleteRemovesTheSelectedRows) {
    Make();
    AddRows({"a.avi", "b.avi", "c.avi", "d.avi"});
    Select({0, 2});
    QTest::keyClick(window->List(), Qt::Key_Delete);
    // Rows 0 and 2 go; the rest keep their order.
    EXPECT_THAT(Names(), ElementsAre("b.avi", "d.avi"));
}

TEST_F(WindowTest, DeleteWithNothingSelectedEmptiesTheList) {
    Make();
    AddRows({"a.avi", "b.avi"});
    Select({});
    // With nothing selected, Delete removes every row.
    window->Execute(ID_FILE_DELETE);
    EXPECT_THAT(Names(), IsEmpty());
}

TEST_F(WindowTest, ClearAllEmptiesTheList) {
    Make();
    AddRows({"a.avi", "b.avi"});
    Select({1});
    window->Execute(ID_FILE_CLEARALL);
    EXPECT_THAT(Names(), IsEmpty());
    // Clear All is disabled once the list is empty.
    EXPECT_FALSE(window->CommandEnabled(ID_FILE_CLEARALL));
}

// While a batch runs, the move and delete keys change nothing (a finished
// file's status must land on its own row), but adding by key still works and
// the new row is converted in the same batch.
TEST_F(WindowTest, WhileBusyRowsStayPutButKeysStillAdd) {
    Make();
    AddRows({"a.avi", "b.avi", "c.avi"});
    window->Execute(ID_CONVERT_START);
    ASSERT_TRUE(window->Batch().busy());
    Select({0});
    Focus(1);
    // None of these four actions changes the list while the batch is busy.
    QTest::keyClick(window->List(), Qt::Key_Up);
    QTest::keyClick(window->List(), Qt::Key_Down);
    QTest::keyClick(window->List(), Qt::Key_Delete);
    window->Execute(ID_FILE_CLEARALL);
    EXPECT_THAT(Names(), ElementsAre("a.avi", "b.avi", "c.avi"));

    prompts.filesToAdd = {"/in/late.avi"};
    // Ctrl+O calls the add prompt, which returns late.avi.
    QTest::keyClick(window->List(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_THAT(Names(), ElementsAre("a.avi", "b.avi", "c.avi", "late.avi"));

    // Each Report(100) completes the running file, and Settle lets the window start the next one.
    // Four rounds show that late.avi joined the running batch.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(engine.running()) << "file " << i;
        engine.Report(100);
        Settle();
    }
    EXPECT_THAT(Statuses(), ElementsAre("Completed", "Completed", "Completed", "Completed"));
}

}  // namespace
}  // namespace app_test
