/*
 * Draws a status line with an optional right-hand text (the batch's time left). The left text is
 * fitted into the space the right text leaves, through FitStatusText. SetText stores the text with
 * the span of its file name, and that span is what gets shortened first. LeftRect is recomputed on
 * every paint, so a change to the right text or to the width refits the left text.
 */
#include "app/status_line.h"

#include <QFontMetrics>
#include <QPainter>

namespace app {

QString FitStatusText(const QString& text, qsizetype nameFrom, qsizetype nameLength,
                      const QFontMetrics& metrics, int width) {
    // Text that already fits is returned unchanged.
    if (metrics.horizontalAdvance(text) <= width) return text;
    // The name is shortened only when its span lies wholly inside the text; otherwise, or when
    // even the parts around the name fill the width, the text is cut at its end.
    if (nameFrom >= 0 && nameLength > 0 && nameFrom + nameLength <= text.size()) {
        const QString head = text.left(nameFrom);
        const QString name = text.mid(nameFrom, nameLength);
        const QString tail = text.mid(nameFrom + nameLength);
        // The parts are measured apart and drawn together: a pixel or two
        // may differ, so the name gives way until the whole fits.
        for (int room = width - metrics.horizontalAdvance(head + tail); room > 0; room -= 2) {
            const QString shortName = metrics.elidedText(name, Qt::ElideMiddle, room);
            // An empty result means the room left cannot hold even an ellipsis.
            if (shortName.isEmpty()) break;
            const QString fitted = head + shortName + tail;
            if (metrics.horizontalAdvance(fitted) <= width) return fitted;
        }
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

StatusLine::StatusLine(const QColor& background, QWidget* parent)
    : QWidget(parent), background_(background) {
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StatusLine::SetText(const QString& text, qsizetype nameFrom, qsizetype nameLength) {
    text_ = text;
    nameFrom_ = nameFrom;
    nameLength_ = nameLength;
    // repaint paints right away while the widget is visible; a hidden widget only gets a scheduled
    // update.
    if (isVisible())
        repaint();
    else
        update();
}

void StatusLine::SetRightText(const QString& text) {
    // An unchanged right text causes no repaint, although it is set on every refresh.
    if (text == right_) return;
    right_ = text;
    update();
}

QRect StatusLine::LeftRect() const {
    QRect left = rect().adjusted(5, 1, -2, -1);
    if (!right_.isEmpty())
        left.setRight(rect().adjusted(5, 1, -6, -1).right() - fontMetrics().horizontalAdvance(right_) - 10);
    return left;
}

QString StatusLine::ShownText() const {
    return FitStatusText(text_, nameFrom_, nameLength_, fontMetrics(), LeftRect().width());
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
    if (!right_.isEmpty())
        p.drawText(r.adjusted(5, 1, -6, -1), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, right_);
    p.drawText(LeftRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownText());
}

}  // namespace app
