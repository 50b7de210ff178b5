/*
 * Paints a running row's Status cell as a progress bar whenever the model gives a value in
 * kPercentRole; any other cell is painted the default way. The style draws the row's background
 * first without its text, so selection still shows around the bar. Then the bar, its frame and the
 * centred percentage are drawn with the painter's state saved and restored.
 */
#include "app/status_cell.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

namespace app {

StatusCell::StatusCell(const QColor& background, const QColor& fill, QObject* parent)
    : QStyledItemDelegate(parent), background_(background), fill_(fill) {}

// Insets of 2 left, 1 top, 3 right and 1 bottom: a 100×20 cell at the origin gives a 95×18 bar.
QRect StatusCell::BarRect(const QRect& cell) { return cell.adjusted(2, 1, -3, -1); }

void StatusCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant percent = index.data(kPercentRole);
    if (!percent.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's own background (its selection) around the bar.
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    // Values outside 0–100 are clamped, so the fill never leaves the bar.
    const int done = std::clamp(percent.toInt(), 0, 100);
    const QRect bar = BarRect(option.rect);
    painter->save();
    painter->fillRect(bar, background_);
    // Integer division: a 95-pixel bar at 40% fills 38 pixels.
    painter->fillRect(QRect(bar.left(), bar.top(), bar.width() * done / 100, bar.height()), fill_);
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawRect(bar.adjusted(0, 0, -1, -1));
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(bar, Qt::AlignCenter, QStringLiteral("%1%").arg(done));
    painter->restore();
}

}  // namespace app
