/*
 * A self-drawn caption bar. The background (gradient A to B to A, the icon and the bold title) is
 * cached in a pixmap that is rebuilt on every resize. The Minimise and Close glyphs and their
 * frames are painted over it on each paint. Mouse tracking keeps hot_ on the part under the
 * pointer. A left press on a part records pressed_, and a release over the same part emits
 * commandPosted. A press on the icon area opens the small menu, and a press anywhere else starts a
 * system move of the window.
 */
#include "app/caption_strip.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/frames.h"

namespace app {

// For example, a system height of 22 gives 26 and 30 gives 30.
int CaptionStrip::HeightFor(int systemCaptionHeight) { return std::max(systemCaptionHeight, 26); }

CaptionStrip::CaptionStrip(const QString& title, const QImage& smallIcon, const QColor& colourA,
                           const QColor& colourB, QWidget* parent)
    : QWidget(parent),
      title_(title),
      icon_(smallIcon),
      colourA_(colourA),
      colourB_(colourB),
      menu_(new QMenu(this)) {
    setMouseTracking(true);
    // The cached pixmap covers the whole widget, so the toolkit need not erase it before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    menu_->addAction(tr("Minimize"), this, [this] { emit commandPosted(SC_MINIMIZE); });
    menu_->addSeparator();
    menu_->addAction(tr("Close"), this, [this] { emit commandPosted(SC_CLOSE); });
}

QRect CaptionStrip::CloseRect() const {
    // A square of side height-4, 2 pixels from the top and 10 from the right edge. With width 400
    // and height 26 the side is 22 and x starts at 368.
    const int side = height() - 4;
    return QRect(width() - 10 - side, 2, side, side);
}

// The same square shifted left by the strip's height, which leaves a 4-pixel gap; in the example
// above x starts at 342.
QRect CaptionStrip::MinimiseRect() const { return CloseRect().translated(-height(), 0); }

// The icon is drawn from x 10, so this covers everything left of the icon's right edge.
bool CaptionStrip::IsMenuArea(QPoint pos) const { return pos.x() < icon_.width() + 10; }

CaptionStrip::Part CaptionStrip::PartAt(QPoint pos) const {
    if (CloseRect().contains(pos)) return kClose;
    if (MinimiseRect().contains(pos)) return kMinimise;
    return kNone;
}

void CaptionStrip::resizeEvent(QResizeEvent*) { BuildBackground(); }

void CaptionStrip::BuildBackground() {
    const int w = width();
    const int h = height();
    // At least 1 x 1, so a zero-sized resize still gives a pixmap that can be painted into.
    background_ = QPixmap(std::max(w, 1), std::max(h, 1));
    QPainter p(&background_);
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0.0, colourA_);
    g.setColorAt(0.5, colourB_);
    g.setColorAt(1.0, colourA_);
    p.fillRect(0, 0, w, h, g);
    p.drawImage(10, (h - icon_.height()) / 2, icon_);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    // The title starts 5 pixels right of the icon. Its width leaves 100 pixels at the right for
    // the buttons and is clamped to zero on a narrow strip.
    const int left = icon_.width() + 15;
    p.drawText(QRect(left, 0, std::max(w - 100 - left, 0), h),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

void CaptionStrip::DrawGlyph(QPainter& p, Part part, const QRect& r) const {
    // The glyphs are drawn to the size of a 20-pixel heavy symbol font at
    // 96 dots per inch, scaled with the screen's resolution.
    const qreal dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    const qreal em = 20.0 * dpi / 96.0;
    // At 96 dpi em is 20 and box is 9; at 144 dpi em is 30 and box is round(13.5) = 14.
    const qreal box = std::round(em * 0.45);
    const QPointF c = QRectF(r).center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (part == kClose) {
        // The pen is em/8 wide but at least 2, which gives 2.5 at 96 dpi.
        p.setPen(QPen(Qt::black, std::max(2.0, em / 8), Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(c.x() - box / 2, c.y() - box / 2), QPointF(c.x() + box / 2, c.y() + box / 2));
        p.drawLine(QPointF(c.x() + box / 2, c.y() - box / 2), QPointF(c.x() - box / 2, c.y() + box / 2));
    } else {
        const qreal thick = std::max(3.0, em / 6);
        // The Minimise bar is `thick` tall (3.33 at 96 dpi), with its bottom on the bottom of the
        // glyph box.
        p.fillRect(QRectF(c.x() - box / 2, c.y() + box / 2 - thick, box, thick), Qt::black);
    }
    p.restore();
}

void CaptionStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
    for (Part part : {kMinimise, kClose}) {
        QRect r = part == kClose ? CloseRect() : MinimiseRect();
        DrawGlyph(p, part, r);
        QRect frame = r.adjusted(0, 0, -1, -1);
        // The sunken frame shows only while the pressed part is still under the pointer. After
        // dragging off it, hot_ changes and the frame goes away.
        if (pressed_ == part && hot_ == part)
            DrawSunkenFrame(p, frame);
        else if (hot_ == part)
            DrawRaisedFrame(p, frame);
    }
}

void CaptionStrip::mouseMoveEvent(QMouseEvent* e) {
    Part now = PartAt(e->position().toPoint());
    if (now != hot_) {
        hot_ = now;
        update();
    }
}

void CaptionStrip::leaveEvent(QEvent*) {
    if (hot_ != kNone) {
        hot_ = kNone;
        update();
    }
}

void CaptionStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    pressed_ = PartAt(pos);
    if (pressed_ != kNone) {
        // hot_ is set here so the sunken frame appears at once, even if no move event came before
        // the press.
        hot_ = pressed_;
        update();
        return;
    }
    if (IsMenuArea(pos)) {
        // The menu opens just below the strip's left corner.
        menu_->popup(mapToGlobal(QPoint(0, height())));
        return;
    }
    // The move is left to the window system; windowHandle() can be null, and then nothing happens.
    if (QWindow* w = window()->windowHandle()) w->startSystemMove();
}

void CaptionStrip::mouseReleaseEvent(QMouseEvent* e) {
    // Only a release that ends a press on a part counts.
    if (e->button() != Qt::LeftButton || pressed_ == kNone) return;
    Part was = pressed_;
    pressed_ = kNone;
    update();
    // The command fires only if the pointer is released over the part it was pressed on; releasing
    // anywhere else cancels it.
    if (PartAt(e->position().toPoint()) == was)
        emit commandPosted(was == kClose ? SC_CLOSE : SC_MINIMIZE);
}

bool CaptionStrip::event(QEvent* e) {
    // Each tooltip is tied to its part's rectangle, so it hides when the pointer leaves that part.
    // Returning true keeps the base class from showing any other tooltip.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        Part part = PartAt(help->pos());
        if (part == kClose)
            QToolTip::showText(help->globalPos(), tr("Close"), this, CloseRect());
        else if (part == kMinimise)
            QToolTip::showText(help->globalPos(), tr("Minimize"), this, MinimiseRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

}  // namespace app
