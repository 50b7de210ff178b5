/*
 * Builds the file list's right-click menu on each request and carries out its two actions on the
 * model. The constructor switches the list to custom context menus. ShowAt finds the row under the
 * point, builds the menu and runs it modally. RowsFor decides which rows Convert Again touches.
 */
#include "app/row_menu.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <algorithm>

#include "app/file_list_model.h"
#include "app/file_list_view.h"

namespace app {

RowMenu::RowMenu(FileListView& list, FileListModel& model, EditTracksFn editTracks, QObject* parent)
    : QObject(parent), list_(list), model_(model), editTracks_(std::move(editTracks)) {
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, &RowMenu::ShowAt);
}

std::vector<int> RowMenu::RowsFor(int row) const {
    const QItemSelectionModel* selection = list_.selectionModel();
    // With no selection model, or with the clicked row unselected, only that row is used; selected
    // rows come back sorted ascending.
    if (!selection || !selection->isRowSelected(row, {})) return {row};
    std::vector<int> rows;
    for (const QModelIndex& i : selection->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void RowMenu::ShowAt(const QPoint& at) {
    const QModelIndex index = list_.indexAt(at);
    // A click on empty space below the rows opens no menu.
    if (!index.isValid()) return;
    const int row = index.row();
    QMenu menu(&list_);
    QAction* tracks = menu.addAction(QStringLiteral("Tracks..."));
    // A file being converted keeps what it started with.
    tracks->setEnabled(!model_.Running(row));
    connect(tracks, &QAction::triggered, this, [this, row] { editTracks_(row); });
    const std::vector<int> rows = RowsFor(row);
    QAction* again = menu.addAction(QStringLiteral("Convert Again"));
    // The action is enabled when at least one of the rows can be converted again. The rows are
    // captured by value, so the trigger acts on the rows as they were when the menu opened.
    again->setEnabled(std::any_of(rows.begin(), rows.end(), [this](int r) { return model_.CanConvertAgain(r); }));
    connect(again, &QAction::triggered, this, [this, rows] {
        for (const int r : rows) model_.ConvertAgain(r);
    });
    menu.exec(list_.viewport()->mapToGlobal(at));
}

}  // namespace app
