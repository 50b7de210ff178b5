// The context menu of the list's rows: "Tracks..." for the row under the
// pointer, and "Convert Again" for that row, or for every selected row when
// it is one of them: a Start converts a Completed row again only when its
// output has gone or it has been reset so.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <vector>

namespace app {

class FileListModel;
class FileListView;

class RowMenu : public QObject {
    Q_OBJECT
public:
    using EditTracksFn = std::function<void(int row)>;
    // Opens on the list's context menu request; `editTracks` runs
    // "Tracks..." for a row.
    RowMenu(FileListView& list, FileListModel& model, EditTracksFn editTracks, QObject* parent = nullptr);

    // The rows "Convert Again" resets for a menu opened on `row`: the
    // selected rows when `row` is one of them, else `row` alone.
    std::vector<int> RowsFor(int row) const;

private:
    void ShowAt(const QPoint& at);

    FileListView& list_;
    FileListModel& model_;
    EditTracksFn editTracks_;
};

}  // namespace app
