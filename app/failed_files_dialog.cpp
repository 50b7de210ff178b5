/*
 * Builds two fixed-size dialogs. The failed-files notice is laid out in dialog units of its
 * 8-point font. The About box is laid out in pixels and widened to fit its caption. Each gets its
 * link from MakeLink, which passes clicks to the caller's opener instead of opening the address
 * itself. Each closes through a default OK button wired to accept.
 */
#include "app/failed_files_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "app/dialog_units.h"

namespace app {

namespace {

QLabel* MakeLink(const QString& label, const QUrl& target, FailedFilesDialog::OpenUrlFn openUrl,
                 QWidget* parent) {
    // Both the address and the label are HTML-escaped, so an & or < in either cannot break the
    // anchor markup.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(target.toString().toHtmlEscaped(), label.toHtmlEscaped()),
                            parent);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The target is captured by value; with an empty opener the link does nothing when clicked.
    QObject::connect(link, &QLabel::linkActivated, parent, [openUrl, target](const QString&) {
        if (openUrl) openUrl(target);
    });
    return link;
}

}  // namespace

int AboutWidthFor(const QString& caption) {
    // Window managers draw captions in a bold face of about the desktop's
    // size, beside the program's icon and three buttons of the bar's height.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int bar = std::max(24, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // The caption's width plus a fifth for the bold face, four bar heights for the icon and three
    // buttons, and 16 pixels of slack: a 200-pixel caption with a 24-pixel bar gives 240 + 96 + 16
    // = 352.
    return QFontMetrics(titleFont).horizontalAdvance(caption) * 6 / 5 + 4 * bar + 16;
}

FailedFilesDialog::FailedFilesDialog(const QString& title, const QUrl& help, OpenUrlFn openUrl,
                                     const QStringList& failures, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    const DialogUnits du(font());
    // The list of the failed files sits between the link and the button.
    const int listHeight = failures.isEmpty() ? 0 : 60;
    setFixedSize(du.X(194), du.Y(73 + listHeight));
    auto* text = new QLabel(
        QStringLiteral("Some files could not be converted; you may need to install more codecs to "
                       "convert them.\nFor more information, read:"),
        this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setGeometry(du.Rect(7, 7, 180, 26));
    QLabel* link = MakeLink(QStringLiteral("Troubleshooting in the help"), help, openUrl, this);
    link->setGeometry(du.Rect(7, 34, 180, 8));
    if (!failures.isEmpty()) {
        auto* list = new QListWidget(this);
        list->addItems(failures);
        list->setObjectName(QStringLiteral("failures"));
        // With failures the list runs from 46 to 104 units, and the OK button starts at 112.
        list->setGeometry(du.Rect(7, 46, 180, listHeight - 2));
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(66, 52 + listHeight, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDialog::AboutDialog(const QString& caption, const QString& text, const QIcon& icon,
                         const QUrl& homepage, FailedFilesDialog::OpenUrlFn openUrl,
                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    // The result is never narrower than 320 pixels, so a short caption still gets the full layout
    // of link and text.
    const int width = std::max(320, AboutWidthFor(caption));
    setFixedSize(width, 150);
    auto* picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(32, 32));
    picture->setGeometry((width - 32) / 2, 12, 32, 32);
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(10, 52, width - 20, 20);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    const int okTop = 110;
    ok->setGeometry((width - 80) / 2, okTop, 80, 26);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The link keeps its place (x 10 to 310) whatever the box's width; its
    // text starts at its left edge, as a link control's does.
    QLabel* link = MakeLink(QStringLiteral("About page in the help"), homepage, std::move(openUrl), this);
    link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int linkHeight = link->sizeHint().height();
    // Placed by its measured height, so its bottom stays 10 pixels above the OK button whatever
    // the font.
    link->setGeometry(10, okTop - 10 - linkHeight, 300, linkHeight);
}

}  // namespace app
