/*
 * Builds the help dialog: a row of navigation buttons over a QTextBrowser. The browser's history
 * signals enable Back and Forward, and those buttons drive its history in turn. Contents reopens
 * the index beside the starting page. Open loads a page only when it exists as a file on disk, and
 * otherwise shows an escaped message in its place.
 */
#include "app/help_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace app {

HelpWindow::HelpWindow(const QString& title, const QUrl& page, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    // Four fifths of the window it belongs to; a fixed size without one.
    const QSize size = parent ? parent->window()->size() * 4 / 5 : QSize(640, 480);
    resize(size.expandedTo(QSize(480, 360)));

    back_ = new QPushButton(QStringLiteral("< Back"), this);
    forward_ = new QPushButton(QStringLiteral("Forward >"), this);
    contents_ = new QPushButton(QStringLiteral("Contents"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    browser_ = new QTextBrowser(this);
    // Addresses outside the help go to the desktop's opener.
    browser_->setOpenExternalLinks(true);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {back_, forward_, contents_}) {
        // Without autoDefault, Enter in the dialog does not press a navigation button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);

    // Both start disabled, because the browser reports history only when it changes.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    // resolved() replaces the last path segment, so .../help/page.html#part becomes
    // .../help/index.html, dropping the fragment.
    const QUrl index = page.resolved(QUrl(QStringLiteral("index.html")));
    connect(contents_, &QPushButton::clicked, this, [this, index] { Open(index); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    Open(page);
    browser_->setFocus();
}

void HelpWindow::Open(const QUrl& page) {
    // The local path carries no fragment, so a page with an anchor is still found; a URL that is
    // not a local file gives an empty path and the missing-page text.
    if (QFileInfo(page.toLocalFile()).isFile()) {
        browser_->setSource(page);
        return;
    }
    browser_->setHtml(QStringLiteral("<p>This help page is missing: %1</p>").arg(page.toLocalFile().toHtmlEscaped()));
}

}  // namespace app
