/*
 * Paints one-pixel bevels: one colour on the top and left edges, the other on the bottom and
 * right, swapped between raised and sunken. save/restore leaves the caller's pen and antialiasing
 * as they were.
 */
#include "app/frames.h"

namespace app {

namespace {
void DrawFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.save();
    // Without antialiasing, the lines stay one crisp pixel on the grid.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.restore();
}
}  // namespace

void DrawRaisedFrame(QPainter& p, const QRect& r) { DrawFrame(p, r, Qt::white, Qt::black); }
void DrawSunkenFrame(QPainter& p, const QRect& r) { DrawFrame(p, r, Qt::black, Qt::white); }

}  // namespace app
