/*
 * Paints the Browse button itself: a fill in the given colour, a frame chosen by the press and
 * hover state, centred text, and a dotted focus rectangle. The enter and leave events set hot_ and
 * ask for a repaint.
 */
#include "app/browse_button.h"

#include <QPainter>

#include "app/frames.h"

namespace app {

BrowseButton::BrowseButton(const QColor& background, QWidget* parent)
    : QAbstractButton(parent), background_(background) {
    setText(QStringLiteral("Browse..."));
    setAttribute(Qt::WA_Hover);
}

void BrowseButton::enterEvent(QEnterEvent*) {
    hot_ = true;
    update();
}

void BrowseButton::leaveEvent(QEvent*) {
    hot_ = false;
    update();
}

void BrowseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, background_);
    // The frame is one pixel smaller so that its right and bottom edges fall inside the widget.
    const QRect frame = r.adjusted(0, 0, -1, -1);
    if (isDown())
        DrawSunkenFrame(p, frame);
    else if (hot_)
        DrawRaisedFrame(p, frame);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
}

}  // namespace app
