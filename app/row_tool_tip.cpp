/*
 * Holds back a row's tooltip until the model reports that the row's file has been read, then shows
 * it at the saved screen point. The filter on the viewport swallows tooltip events for unread rows
 * and records them. The model's fileListed signal then calls OnListed, while leaving, clicking or
 * scrolling forgets the request.
 */
#include "app/row_tool_tip.h"

#include <QHelpEvent>
#include <QToolTip>

#include "app/file_list_model.h"
#include "app/file_list_view.h"

namespace app {

RowToolTip::RowToolTip(FileListView& list, FileListModel& model, QObject* parent)
    : QObject(parent), list_(list), viewport_(list.viewport()), model_(model) {
    viewport_->installEventFilter(this);
    connect(&model_, &FileListModel::fileListed, this, &RowToolTip::OnListed);
}

bool RowToolTip::eventFilter(QObject* watched, QEvent* e) {
    // Events for other objects, or events arriving after the viewport is gone, pass through
    // untouched.
    if (viewport_.isNull() || watched != viewport_.data()) return false;
    switch (e->type()) {
        case QEvent::ToolTip: {
            const auto* help = static_cast<QHelpEvent*>(e);
            const QModelIndex index = list_.indexAt(help->pos());
            waiting_.reset();
            if (!index.isValid() || model_.Read(index.row())) return false;  // the view shows it whole
            model_.ToolTip(index.row());  // asks for the file to be read
            waiting_ = Waiting{index.row(), help->globalPos()};
            // Any tooltip already showing, such as another row's, is hidden while this one waits.
            QToolTip::hideText();
            return true;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            waiting_.reset();
            return false;
        default:
            return false;
    }
}

void RowToolTip::OnListed() {
    // Gives up when nothing waits, when the row has since been removed, or when this file is still
    // unread; in the last two cases the request stays waiting for the next signal.
    if (!waiting_ || waiting_->row >= model_.rowCount() || !model_.Read(waiting_->row)) return;
    const Waiting w = *waiting_;
    waiting_.reset();
    const QModelIndex index = model_.index(w.row, 0);
    const QString text = model_.ToolTip(w.row);
    // The rectangle ties the tooltip to the row, and an empty text shows nothing.
    if (!text.isEmpty()) QToolTip::showText(w.at, text, list_.viewport(), list_.visualRect(index));
}

}  // namespace app
