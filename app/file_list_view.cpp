/*
 * A tree view used as a flat, read-only list that selects whole rows. It accepts dropped local
 * files and passes their paths out through pathsDropped. Its header paints each section, and the
 * strip right of the last column, in the list's background with a raised frame. The status column
 * is drawn by a StatusCell delegate using the progress colour.
 */
#include "app/file_list_view.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include "app/frames.h"
#include "app/path_list.h"
#include "app/status_cell.h"

namespace app {

FileListHeader::FileListHeader(const QColor& background, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), background_(background) {
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
}

void FileListHeader::paintEvent(QPaintEvent* e) {
    QHeaderView::paintEvent(e);
    // The style paints the area right of the last column in its own colour:
    // the whole header is the list's.
    const int end = length() - offset();
    if (end < viewport()->width()) {
        QPainter p(viewport());
        p.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()), background_);
    }
}

void FileListHeader::paintSection(QPainter* p, const QRect& rect, int section) const {
    // Nothing is drawn for an empty or invalid rectangle.
    if (!rect.isValid()) return;
    p->save();
    p->fillRect(rect, background_);
    DrawRaisedFrame(*p, rect.adjusted(0, 0, -1, -1));
    const QString title = model() ? model()->headerData(section, orientation()).toString() : QString();
    const QVariant alignValue = model() ? model()->headerData(section, orientation(),
                                                              Qt::TextAlignmentRole)
                                        : QVariant();
    // A missing alignment role means left alignment.
    const int align = alignValue.isValid() ? alignValue.toInt() : int(Qt::AlignLeft);
    QRect text = rect.adjusted(5, 0, -5, 0);
    Qt::Alignment h = Qt::AlignLeft;
    // Centring is tested last, so it wins when both the right and centre bits are set.
    if (align & Qt::AlignRight) h = Qt::AlignRight;
    if (align & Qt::AlignHCenter) h = Qt::AlignHCenter;
    p->setPen(palette().color(QPalette::WindowText));
    p->drawText(text, int(h | Qt::AlignVCenter | Qt::TextSingleLine), title);
    p->restore();
}

FileListView::FileListView(const QColor& background, const QColor& progress, QWidget* parent) : QTreeView(parent) {
    setHeader(new FileListHeader(background, this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Drops only, with no drag out and no indicator, since a drop's position within the list is
    // not used.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::AlternateBase, background);
    setPalette(pal);
    // Column widths come from SizeColumns, not from stretching.
    header()->setStretchLastSection(false);
    setItemDelegateForColumn(2, new StatusCell(background, progress, this));
}

int FileListView::FocusedRow() const {
    QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void FileListView::SizeColumns() {
    // The status column gets a fixed 70 pixels and the two name columns share the rest less 100: a
    // 600-pixel view gives each 250, leaving 30 spare.
    const int half = (width() - 100) / 2;
    setColumnWidth(0, half);
    setColumnWidth(1, half);
    setColumnWidth(2, 70);
}

void FileListView::dragEnterEvent(QDragEnterEvent* e) {
    if (!LocalFilesOf(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void FileListView::dragMoveEvent(QDragMoveEvent* e) {
    // Accepting on every move as well as on enter keeps the drop allowed over any row.
    if (!LocalFilesOf(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void FileListView::dropEvent(QDropEvent* e) {
    QStringList paths = LocalFilesOf(e->mimeData());
    // A drop with no local files is left unaccepted and emits nothing.
    if (paths.isEmpty()) return;
    e->acceptProposedAction();
    emit pathsDropped(paths);
}

}  // namespace app
