// The program's own help window: the help pages shown in a browser of its
// own, with their links, Back, Forward and Contents, so that help works on
// any desktop, with or without a web browser.
#pragma once

#include <QDialog>
#include <QUrl>

class QPushButton;
class QTextBrowser;

namespace app {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // Opens `page`, a help page on disk (a fragment goes to its place in
    // the page). Contents is the folder's index.html. A page that is not
    // there says so in the window. Sized after `parent`'s window.
    HelpWindow(const QString& title, const QUrl& page, QWidget* parent = nullptr);

    QTextBrowser* Browser() const { return browser_; }
    QPushButton* BackButton() const { return back_; }
    QPushButton* ForwardButton() const { return forward_; }
    QPushButton* ContentsButton() const { return contents_; }

private:
    void Open(const QUrl& page);

    QTextBrowser* browser_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* contents_ = nullptr;
};

}  // namespace app
