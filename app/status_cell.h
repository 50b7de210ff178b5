// The list's "Status" cell of a running row: a bar filled as far as the
// file has come, with its percentage on it, readable in the narrow column
// whatever the width of the words "Converting 40%". Other rows show their
// status text as any cell does.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace app {

class StatusCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The model gives a running row's percentage in this role (nothing for
    // a row that does not run).
    static constexpr int kPercentRole = Qt::UserRole + 1;

    // `background` behind the bar, `fill` for the part done.
    StatusCell(const QColor& background, const QColor& fill, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the bar lies in a cell.
    static QRect BarRect(const QRect& cell);

private:
    QColor background_;
    QColor fill_;
};

}  // namespace app
