#include "app/status_line.h"

#include <QPainter>

namespace app {

StatusLine::StatusLine(const QColor& background, QWidget* parent)
    : QWidget(parent), background_(background) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StatusLine::SetText(const QString& text) {
    text_ = text;
    if (isVisible())
        repaint();
    else
        update();
}

void StatusLine::SetRightText(const QString& text) {
    if (text == right_) return;
    right_ = text;
    update();
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, background_);
    // Thin edge: grey top and left, white right and bottom.
    p.setPen(QColor(128, 128, 128));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::WindowText));
    QRect left = r.adjusted(5, 1, -2, -1);
    if (!right_.isEmpty()) {
        const QRect right = r.adjusted(5, 1, -6, -1);
        p.drawText(right, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, right_);
        left.setRight(right.right() - fontMetrics().horizontalAdvance(right_) - 10);
    }
    p.drawText(left, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

}  // namespace app
