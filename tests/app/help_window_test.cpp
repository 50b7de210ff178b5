// Help in the program's own window: F1 and the Help menu show the help
// pages with their links, Back, Forward and Contents, without any web
// browser; a page that is missing says so.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <functional>

#include "app/commands.h"
#include "app/desktop_services.h"
#include "app/help_window.h"
#include "tests/app/window_fixture.h"
#include "tests/support/engine_ref.h"
#include "tests/support/test_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// The prompts of the desktop for the help, fakes for the rest.
class DesktopHelp : public FakePrompts {
public:
    explicit DesktopHelp(const fs::path& folder) : desktop(settings::IpodProfile(), app::HelpPages{folder}) {}
    // Logs the URL in the fake and then hands it to the real desktop prompts. The test can then
    // check which page was asked for and still get a help window.
    void OpenUrl(QWidget* parent, const QUrl& url) override {
        FakePrompts::OpenUrl(parent, url);
        desktop.OpenUrl(parent, url);
    }
    app::DesktopPrompts desktop;
};

// Clicks the link whose text is `words`.
void ClickLink(QTextBrowser& browser, const QString& words) {
    // find returns the first match of the words as a selection. A null cursor means the text is
    // not on the page, and the test stops there.
    const QTextCursor found = browser.document()->find(words);
    ASSERT_FALSE(found.isNull()) << words.toStdString();
    QTextCursor inside(browser.document());
    // Uses the middle character of the match: its cursor rectangle's centre lies inside the link
    // text, so the click hits the anchor.
    inside.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    const QPoint at = browser.cursorRect(inside).center();
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
}

// Runs `look` on the help window once it is open, then closes it.
void WhileOpen(std::function<void(app::HelpWindow&)> look, bool* seen) {
    // A zero-delay timer fires on the next turn of the event loop. While the help window waits as
    // the active modal widget, that turn runs inside its loop, so the lambda can find it.
    QTimer::singleShot(0, [look, seen] {
        auto* help = qobject_cast<app::HelpWindow*>(QApplication::activeModalWidget());
        *seen = help != nullptr;
        // With no help window, seen stays false and the caller reports the failure.
        if (!help) return;
        look(*help);
        // Closing ends the modal wait, so the key click or command that opened it returns.
        help->close();
    });
}

std::string Shown(const app::HelpWindow& help) { return help.Browser()->toPlainText().toStdString(); }

TEST(HelpWindow, F1ShowsThePagesWithTheirLinksBackForwardAndContents) {
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "index.html",
                               "<html><head><title>Help</title></head><body><p>The contents page.</p>"
                               "<p><a href=\"settings.html#jobs\">About the settings</a></p></body></html>");
    testing_support::WriteFile(dir / "settings.html",
                               "<html><body><p>The settings page.</p><p id=\"jobs\">Files at once</p></body></html>");
    FakeEngine engine;
    DesktopHelp prompts(dir.path());
    FakeActions actions;
    app::MainWindow::Parts parts;
    parts.settings = settings::DefaultSettings(settings::IpodProfile());
    parts.settings.outputFolder = "/out/";
    parts.makeEngine = testing_support::LanesOf(engine);
    parts.prompts = &prompts;
    parts.actions = &actions;
    parts.help = app::HelpPages{dir.path()};
    parts.screen = QRect(0, 0, 1024, 768);
    app::MainWindow window(settings::IpodProfile(), std::move(parts));
    window.show();
    window.activateWindow();
    // The window must be active for the F1 key click to reach it.
    QApplication::setActiveWindow(&window);

    bool seen = false;
    WhileOpen(
        [&](app::HelpWindow& help) {
            // The title is the program name followed by "Help".
            EXPECT_EQ(help.windowTitle().toStdString(), "Brintavess iPod Video Converter Help");
            EXPECT_NE(Shown(help).find("The contents page."), std::string::npos) << Shown(help);
            // A page just opened has no history, so Back and Forward start disabled.
            EXPECT_FALSE(help.BackButton()->isEnabled());
            EXPECT_FALSE(help.ForwardButton()->isEnabled());
            ClickLink(*help.Browser(), QStringLiteral("About the settings"));
            EXPECT_NE(Shown(help).find("The settings page."), std::string::npos) << Shown(help);
            // The fragment of the link (#jobs) is kept in the browser's source URL.
            EXPECT_EQ(help.Browser()->source().fragment().toStdString(), "jobs");
            ASSERT_TRUE(help.BackButton()->isEnabled());
            help.BackButton()->click();
            EXPECT_NE(Shown(help).find("The contents page."), std::string::npos) << Shown(help);
            ASSERT_TRUE(help.ForwardButton()->isEnabled());
            help.ForwardButton()->click();
            EXPECT_NE(Shown(help).find("The settings page."), std::string::npos) << Shown(help);
            help.ContentsButton()->click();
            EXPECT_NE(Shown(help).find("The contents page."), std::string::npos) << Shown(help);
        },
        &seen);
    // WhileOpen must be set up before the key press, because the press does not return until the
    // window closes.
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_TRUE(seen) << "F1 showed no help window";
    // Exactly one URL went through OpenUrl: the contents page.
    EXPECT_THAT(prompts.log, ::testing::ElementsAre("url " + app::HelpPages{dir.path()}.Contents().toString().toStdString()));

    // The Help menu's Website: the About page, which is missing here.
    seen = false;
    // The About page is not in the folder, so the help window must say that it is missing.
    WhileOpen([&](app::HelpWindow& help) { EXPECT_NE(Shown(help).find("missing"), std::string::npos) << Shown(help); },
              &seen);
    window.Execute(app::ID_HELP_WEBSITE);
    EXPECT_TRUE(seen) << "Website showed no help window";
}

}  // namespace
}  // namespace app_test
