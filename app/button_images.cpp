/*
 * Draws the bar's ten button pictures with an antialiased painter into one transparent ARGB strip,
 * one 32-pixel cell each. It then flattens the strip onto the key colour as a 24-bit image.
 * WithKeyTransparent turns the key back into transparency, and DisabledLook pulls each visible
 * colour toward the key. The program icon is drawn the same way on a 32-unit grid that is scaled
 * to the requested pixel size.
 */
#include "app/button_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace app {

namespace {

const QColor kInk(40, 40, 48);

// The outline is the rectangle with its top-right corner cut off by `fold` units, and two lines
// mark the folded flap. For r = (5,3,19,25) the right edge is 24, so the cut runs from (17,3) to
// (24,10).
void DrawPage(QPainter& p, const QRectF& r, const QColor& fill) {
    QPainterPath page;
    const qreal fold = 7;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(fill);
    p.drawPath(page);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Two bars cross at c. Each is 2*arm long and 2*arm/2.6 thick, so arm 7 gives bars 14 long and
// about 5.4 thick. The winding fill and simplified() merge them into one outline, so no border
// line is drawn across the crossing.
void DrawPlus(QPainter& p, QPointF c, qreal arm, const QColor& colour) {
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    const qreal w = arm / 2.6;
    QPainterPath plus;
    plus.addRect(c.x() - arm, c.y() - w, 2 * arm, 2 * w);
    plus.addRect(c.x() - w, c.y() - arm, 2 * w, 2 * arm);
    plus.setFillRule(Qt::WindingFill);
    p.drawPath(plus.simplified());
}

// A seven-point arrow with its tip at (16,3) or (16,29) and a shaft 10 units wide. The diagonal
// gradient makes the top-left lighter and the bottom-right darker.
void DrawArrow(QPainter& p, bool up, const QColor& colour) {
    QPolygonF arrow;
    if (up)
        arrow << QPointF(16, 3) << QPointF(29, 16) << QPointF(21, 16) << QPointF(21, 29)
              << QPointF(11, 29) << QPointF(11, 16) << QPointF(3, 16);
    else
        arrow << QPointF(16, 29) << QPointF(29, 16) << QPointF(21, 16) << QPointF(21, 3)
              << QPointF(11, 3) << QPointF(11, 16) << QPointF(3, 16);
    QLinearGradient g(0, 0, 32, 32);
    g.setColorAt(0, colour.lighter(140));
    g.setColorAt(1, colour.darker(120));
    p.setPen(QPen(colour.darker(170), 1.2));
    p.setBrush(g);
    p.drawPolygon(arrow);
}

void DrawAdd(QPainter& p) {
    DrawPage(p, QRectF(5, 3, 19, 25), QColor(250, 250, 250));
    p.setPen(QPen(QColor(120, 120, 140), 1));
    // Text lines at y 11, 15 and 19; y 23 is past 21, so the loop stops.
    for (int y = 11; y <= 21; y += 4) p.drawLine(9, y, 19, y);
    // The plus is centred at (23,23) with arm 7, so it reaches 30, inside the cell, and covers the
    // page's lower-right corner.
    DrawPlus(p, QPointF(23, 23), 7, QColor(40, 170, 60));
}

void DrawPaste(QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(176, 124, 70));
    p.drawRoundedRect(QRectF(4, 5, 20, 24), 2, 2);
    p.setBrush(QColor(210, 210, 215));
    p.drawRoundedRect(QRectF(9, 2.5, 10, 5), 1.5, 1.5);
    DrawPage(p, QRectF(13, 11, 15, 19), QColor(250, 250, 250));
    p.setPen(QPen(QColor(120, 120, 140), 1));
    // Text lines at y 19, 23 and 27 on the small page.
    for (int y = 19; y <= 27; y += 4) p.drawLine(16, y, 25, y);
}

void DrawDelete(QPainter& p) {
    // Each stroke is drawn twice: first 7 wide and dark, then 4.5 wide and bright on top. This
    // leaves a dark rim 1.25 units wide on each side.
    p.setPen(QPen(QColor(150, 20, 20), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
    p.setPen(QPen(QColor(230, 60, 50), 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
}

void DrawStart(QPainter& p) {
    QRadialGradient g(QPointF(13, 12), 16);
    g.setColorAt(0, QColor(120, 220, 120));
    g.setColorAt(1, QColor(20, 130, 40));
    p.setPen(QPen(QColor(10, 90, 30), 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    QPolygonF tri;
    tri << QPointF(12, 9) << QPointF(23, 16) << QPointF(12, 23);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(tri);
}

void DrawStop(QPainter& p) {
    QRadialGradient g(QPointF(13, 12), 16);
    g.setColorAt(0, QColor(250, 130, 110));
    g.setColorAt(1, QColor(170, 30, 20));
    p.setPen(QPen(QColor(110, 20, 10), 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11, 11, 10, 10));
}

void DrawOptions(QPainter& p) {
    // Three sliders.
    const int ys[] = {8, 16, 24};
    // The x centre of each slider's knob; the knob is 6 wide, so the first spans 16 to 22.
    const int knobs[] = {19, 10, 22};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(4, ys[i], 28, ys[i]);
        p.setPen(QPen(QColor(30, 60, 120), 1.2));
        p.setBrush(QColor(90, 140, 220));
        p.drawRoundedRect(QRectF(knobs[i] - 3, ys[i] - 4.5, 6, 9), 1.5, 1.5);
    }
}

void DrawAbout(QPainter& p) {
    QRadialGradient g(QPointF(13, 12), 16);
    g.setColorAt(0, QColor(130, 170, 250));
    g.setColorAt(1, QColor(30, 70, 170));
    p.setPen(QPen(QColor(20, 40, 110), 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 7, 4.5, 4.5));
    p.drawRoundedRect(QRectF(14, 13.5, 4.5, 12), 1, 1);
}

void DrawMenu(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(245, 245, 245));
    p.drawRoundedRect(QRectF(4, 5, 24, 22), 2, 2);
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Menu lines at y 11, 16 and 21.
    for (int y = 11; y <= 21; y += 5) p.drawLine(9, y, 23, y);
}

}  // namespace

QImage ButtonImageStrip() {
    // A single row: ten 32-pixel cells give a 320 x 32 image.
    QImage drawn(kButtonImageSize * kButtonImageCount, kButtonImageSize, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    using Draw = void (*)(QPainter&);
    // The entries must stay in the order of the bar's buttons, because cell i is button i.
    const Draw draws[kButtonImageCount] = {
        DrawAdd,
        DrawPaste,
        [](QPainter& q) { DrawArrow(q, true, QColor(60, 120, 220)); },
        [](QPainter& q) { DrawArrow(q, false, QColor(60, 120, 220)); },
        DrawDelete,
        DrawStart,
        DrawStop,
        DrawOptions,
        DrawAbout,
        DrawMenu,
    };
    for (int i = 0; i < kButtonImageCount; ++i) {
        // save/restore keeps each cell's translation and clip from adding up. The clip stops a
        // drawing from spilling into the next cell.
        p.save();
        p.translate(i * kButtonImageSize, 0);
        p.setClipRect(0, 0, kButtonImageSize, kButtonImageSize);
        draws[i](p);
        p.restore();
    }
    p.end();
    // Flatten onto the key colour: a pixel is either the image's or the key.
    QImage strip(drawn.size(), QImage::Format_RGB888);
    const QRgb key = TransparentKey().rgb();
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            QRgb c = in[x];
            // Antialiased edges are cut at half coverage. Alpha 128 or more becomes the opaque,
            // unpremultiplied colour; anything less becomes the key.
            QRgb opaque = qAlpha(c) >= 128 ? (qUnpremultiply(c) | 0xFF000000u) : key;
            // A drawn pixel that happens to equal the key is moved one step off it, so
            // WithKeyTransparent does not later erase it.
            if (opaque == key && qAlpha(c) >= 128) opaque = qRgb(191, 192, 192);
            strip.setPixel(x, y, opaque);
        }
    }
    return strip;
}

// Converts to non-premultiplied ARGB and zeroes every pixel whose RGB equals the key.
QImage WithKeyTransparent(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = TransparentKey().rgb();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // The alpha byte is forced to 0xFF before comparing, so the match depends on colour alone.
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
    return out;
}

// Each visible channel becomes (own + 3*key)/4 and alpha is kept. For example, red 230 against key
// 192 gives (230 + 576)/4 = 201.
QImage DisabledLook(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QColor key = TransparentKey();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // Fully transparent pixels are skipped so they stay zero.
            if (qAlpha(c) == 0) continue;
            auto mix = [](int own, int grey) { return (own + 3 * grey) / 4; };
            line[x] = qRgba(mix(qRed(c), key.red()), mix(qGreen(c), key.green()),
                            mix(qBlue(c), key.blue()), qAlpha(c));
        }
    }
    return out;
}

QImage ProgramIconImage(const QColor& tint, int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing below uses a 32-unit grid. Size 16 halves every coordinate and size 64 doubles
    // it.
    p.scale(size / 32.0, size / 32.0);
    // A small player: body, screen, and a play mark on the screen.
    p.setPen(QPen(QColor(40, 40, 50), 1.2));
    p.setBrush(tint.darker(150));
    p.drawRoundedRect(QRectF(3, 6, 26, 20), 4, 4);
    p.setBrush(QColor(20, 24, 30));
    p.drawRoundedRect(QRectF(6, 9, 17, 14), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(tint.lighter(120));
    QPolygonF tri;
    tri << QPointF(11.5, 12) << QPointF(18.5, 16) << QPointF(11.5, 20);
    p.drawPolygon(tri);
    p.setBrush(QColor(240, 240, 240));
    p.drawEllipse(QRectF(24, 13, 3.5, 3.5));
    return img;
}

QIcon ProgramIcon(const QColor& tint) {
    QIcon icon;
    // Five sizes, so QIcon can pick the pixmap closest to each size it is asked for.
    for (int s : {16, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(tint, s)));
    return icon;
}

}  // namespace app
