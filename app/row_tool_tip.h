// A list row's tooltip is whole whenever it shows: asked for before the
// row's file has been read (its tracks and title are read off the window's
// thread), it shows once the file has been read, when the pointer is still
// on that row, instead of showing the part known so far.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace app {

class FileListModel;
class FileListView;

class RowToolTip : public QObject {
    Q_OBJECT
public:
    RowToolTip(FileListView& list, FileListModel& model, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnListed();

    // The tooltip asked for while its row's file was being read.
    struct Waiting {
        int row;
        QPoint at;  // on the screen
    };
    FileListView& list_;
    // The list's viewport, kept from the start: while the list is being
    // destroyed its events still come here, and the list can no longer
    // be asked for it.
    QPointer<QWidget> viewport_;
    FileListModel& model_;
    std::optional<Waiting> waiting_;
};

}  // namespace app
