// How the window and its dialogs look and where they open: the list header's
// colour, dialogs centred on the window, an About box wide enough for its
// caption.
#include <QApplication>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <functional>

#include "app/desktop_services.h"
#include "app/failed_files_dialog.h"
#include "app/file_list_view.h"
#include "app/look.h"
#include "app/settings_dialog.h"
#include "tests/app/window_fixture.h"

namespace app_test {
namespace {

TEST_F(WindowTest, TheWholeListHeaderIsInTheListsColour) {
    // Runs once per profile. Make replaces the previous window, so each pass checks a newly built
    // one.
    for (const settings::DeviceProfile* profile : {&settings::IpodProfile(), &settings::PspProfile()}) {
        Make(*profile);
        QHeaderView* header = window->List()->header();
        // end is the x just past section 2 in viewport coordinates. The assertion requires at
        // least 4 more pixels of header beyond it.
        const int end = header->sectionViewportPosition(2) + header->sectionSize(2);
        ASSERT_LT(end + 4, header->viewport()->width());  // an empty area right of "Status"
        // The grab can have more pixels than the viewport when the device pixel ratio is not 1, so
        // x is scaled by image width over viewport width. For example, a 600-pixel viewport
        // grabbed as 1200 pixels samples x=300 at pixel 600.
        const QImage image = header->viewport()->grab().toImage();
        const QColor colourB = app::LookOf(*profile).colourB;
        // Samples two points of the empty area at mid-height: 2 pixels right of the last section,
        // and 2 pixels in from the right edge.
        for (int x : {end + 2, header->viewport()->width() - 2})
            EXPECT_EQ(image.pixelColor(x * image.width() / header->viewport()->width(),
                                       image.height() / 2),
                      colourB)
                << profile->programName << " at x " << x;
    }
}

// One dialog to open. Its name becomes the test's name, and open shows the dialog through the real
// DesktopPrompts.
struct DialogCase {
    const char* name;
    std::function<void(app::DesktopPrompts&, QWidget*)> open;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const DialogCase& c) { return out << c.name; }

class DialogPlacement : public WindowTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogPlacement, OpensCentredOnTheWindow) {
    Make(settings::PspProfile());
    // With the window off the screen's centre, a dialog centred on the screen instead of the
    // window fails the check.
    window->move(37, 21);  // anywhere but the screen's centre
    Settle();
    app::DesktopPrompts desktop(settings::PspProfile(), app::HelpPages{"/nowhere"});
    QRect shown;
    // The timer is queued before open, because open blocks in the dialog's own event loop. The
    // zero-delay timer fires inside that loop, records the modal dialog's geometry and closes it
    // so that open returns. If no modal widget is up by then, shown stays empty and the assertion
    // below fails.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        shown = dialog->geometry();
        dialog->close();
    });
    GetParam().open(desktop, window.get());
    ASSERT_FALSE(shown.isEmpty()) << "no dialog was shown";
    const QPoint centre = window->geometry().center();
    // Allows one pixel of rounding as Manhattan distance between the two centres. A window centre
    // at (512,384) passes a dialog centre at (513,384) and fails one at (513,385).
    EXPECT_LE((shown.center() - centre).manhattanLength(), 1)
        << "dialog at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
        << shown.height() << "; window centre " << centre.x() << "," << centre.y();
}

// The last argument turns each case's name into the test name's suffix, so names must be unique
// and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    EveryDialog, DialogPlacement,
    ::testing::Values(
        DialogCase{"About", [](app::DesktopPrompts& d, QWidget* w) { d.ShowAbout(w); }},
        DialogCase{"Settings",
                   [](app::DesktopPrompts& d, QWidget* w) {
                       d.EditSettings(w, settings::DefaultSettings(settings::PspProfile()));
                   }},
        DialogCase{"TracksAndTitle",
                   [](app::DesktopPrompts& d, QWidget* w) {
                       // Empty preferences, an empty current choice and a path that need not
                       // exist: only where the dialog appears matters here.
                       d.EditRowTracks(w, QStringLiteral("/nowhere/film.mkv"), {}, {});
                   }},
        DialogCase{"FailedFiles",
                   [](app::DesktopPrompts& d, QWidget* w) {
                       d.ShowFailedNotice(w, {QStringLiteral("clip.avi: no decoder")});
                   }},
        DialogCase{"NextStep", [](app::DesktopPrompts& d, QWidget* w) { d.AskNextStep(w, {}, -1, ""); }},
        DialogCase{"CloseQuestion",
                   [](app::DesktopPrompts& d, QWidget* w) { d.ConfirmCloseDuringConversion(w); }},
        DialogCase{"PlainMessage",
                   [](app::DesktopPrompts&, QWidget* w) {
                       app::ShowPlainMessage(w, app::LookOf(settings::PspProfile()).productTitle,
                                             QStringLiteral("Please select your PSP first"));
                   }},
        DialogCase{"Help",
                   [](app::DesktopPrompts& d, QWidget* w) {
                       d.OpenUrl(w, app::HelpPages{"/nowhere"}.Contents());
                   }},
        DialogCase{"AddFiles", [](app::DesktopPrompts& d, QWidget* w) { d.ChooseInputFiles(w); }},
        DialogCase{"OutputFolder",
                   [](app::DesktopPrompts& d, QWidget* w) { d.ChooseOutputFolder(w, "/"); }}),
    [](const ::testing::TestParamInfo<DialogCase>& p) { return std::string(p.param.name); });

// A message a dialog shows comes in a box captioned with the window's
// title, as every other box of the program is: here a size that is none.
TEST_F(WindowTest, AMessageBoxCarriesTheWindowsTitle) {
    for (const settings::DeviceProfile* profile : {&settings::IpodProfile(), &settings::PspProfile()}) {
        Make(*profile);
        app::DesktopPrompts desktop(*profile, app::HelpPages{"/nowhere"});
        QString caption, text;
        // The settings dialog runs modally inside EditSettings, so this timer acts from inside it.
        // It types a size that is not a size, then queues the inner timer before calling accept.
        // The inner timer therefore fires inside the message box's loop that accept opens.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<app::SettingsDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->Combo(app::SettingsDialog::kResolution)->setEditText(QStringLiteral("abc"));
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    caption = box->windowTitle();
                    text = box->text();
                    box->close();
                }
            });
            // The inner timer closes the box, accept returns with the dialog still open, and
            // reject then ends it.
            dialog->accept();  // refused: the box shows, the dialog stays
            dialog->reject();
        });
        // The dialog was rejected, so nothing is returned. caption and text were filled by the
        // inner timer, or stay empty if no box appeared.
        EXPECT_FALSE(desktop.EditSettings(window.get(), settings::DefaultSettings(*profile)).has_value());
        EXPECT_EQ(caption, app::LookOf(*profile).productTitle) << profile->programName;
        EXPECT_EQ(text.toStdString(), "\"abc\" is not a size; type the width and height, for example 320x240");
    }
}

// The failed-files notice and the About box say where their links go: a
// page of the help shipped with the program, not a website.
TEST(DialogLinks, SayTheyOpenAPageOfTheHelp) {
    const app::Look& look = app::LookOf(settings::IpodProfile());
    // Fixed paths, used only to compare against the links' text; nothing is read from them.
    const QUrl troubleshooting = QUrl::fromLocalFile(QStringLiteral("/usr/share/pelicast/help/troubleshooting.html"));
    const QUrl about = QUrl::fromLocalFile(QStringLiteral("/usr/share/pelicast/help/about.html"));
    app::FailedFilesDialog notice(look.productTitle, troubleshooting, nullptr, {QStringLiteral("a.avi: no decoder")});
    app::AboutDialog box(look.aboutCaption, look.aboutText, QIcon(), about, nullptr);
    struct Case { const char* name; QDialog* dialog; QUrl target; };
    // Both dialogs get the same checks: find the label with an href, check that it holds the
    // target and the word "help", and search the text of every label for website wording.
    for (const Case& c : {Case{"failed files", &notice, troubleshooting}, Case{"About", &box, about}}) {
        SCOPED_TRACE(c.name);
        QString words;
        QLabel* link = nullptr;
        for (QLabel* l : c.dialog->findChildren<QLabel*>()) {
            words += l->text() + QLatin1Char('\n');
            if (l->text().contains(QStringLiteral("href="))) link = l;
        }
        ASSERT_NE(link, nullptr);
        // The target is compared in its HTML-escaped form, because it sits inside the label's rich
        // text.
        EXPECT_TRUE(link->text().contains(c.target.toString().toHtmlEscaped()));
        EXPECT_TRUE(link->text().contains(QStringLiteral("help"))) << link->text().toStdString();
        // The search ignores case and covers the text of all labels, joined by newlines.
        for (const char* untrue : {"website", "Homepage", "Goto"})
            EXPECT_FALSE(words.contains(QLatin1String(untrue), Qt::CaseInsensitive)) << words.toStdString();
    }
    EXPECT_EQ(notice.windowTitle(), look.productTitle);
}

TEST(AboutBox, IsWideEnoughForItsCaptionAndKeepsTheLinksSpan) {
    for (const settings::DeviceProfile* profile : {&settings::IpodProfile(), &settings::PspProfile()}) {
        const app::Look& look = app::LookOf(*profile);
        app::AboutDialog about(look.aboutCaption, look.aboutText, QIcon(), QUrl(), nullptr);
        // Room for the caption in a bold face, the icon and three buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        // Four title-bar heights are added to the width of the bold caption. With a 300-pixel
        // caption and a 20-pixel bar, the box must be at least 380 wide.
        const int bar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        EXPECT_GE(about.width(), QFontMetrics(bold).horizontalAdvance(look.aboutCaption) + 4 * bar)
            << profile->programName;
        QLabel* link = nullptr;
        for (QLabel* l : about.findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("About page in the help"))) link = l;
        ASSERT_NE(link, nullptr);
        // The link label must span x 10 to 309. QRect::right is left plus width minus one, hence
        // the +1 to compare against 310.
        EXPECT_EQ(link->geometry().left(), 10);
        EXPECT_EQ(link->geometry().right() + 1, 310);
    }
}

}  // namespace
}  // namespace app_test
