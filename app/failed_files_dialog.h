// The notice shown after a batch in which files could not be started, with
// the list of the failed files and why each failed.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

namespace app {

class FailedFilesDialog : public QDialog {
    Q_OBJECT
public:
    using OpenUrlFn = std::function<void(const QUrl&)>;
    // `help` is the troubleshooting page the link opens; `failures` the
    // lines of the list ("name: reason").
    FailedFilesDialog(const QString& title, const QUrl& help, OpenUrlFn openUrl,
                      const QStringList& failures, QWidget* parent = nullptr);
};

// The width the About box needs for the window manager to show `caption`
// whole, with the program's icon and the caption bar's buttons beside it.
int AboutWidthFor(const QString& caption);

// The About box: at least 320 pixels wide, wider when its caption needs it.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QString& caption, const QString& text, const QIcon& icon,
                const QUrl& homepage, FailedFilesDialog::OpenUrlFn openUrl,
                QWidget* parent = nullptr);
};

}  // namespace app
