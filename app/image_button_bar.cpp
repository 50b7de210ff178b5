/*
 * A hand-painted toolbar. Buttons sit in a vector in the order they were added, and a button's
 * slot is fixed by its index. Mouse tracking keeps hot_ (under the pointer) and pressed_ (held
 * down), which paintEvent turns into frames. A click posts its command only when the release falls
 * on the same button it pressed, and that button is still enabled. Commands are found by a linear
 * search, so with duplicate command ids the first button wins.
 */
#include "app/image_button_bar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/button_images.h"
#include "app/frames.h"

namespace app {

namespace {
constexpr int kGap = 2;
}

ImageButtonBar::ImageButtonBar(const QColor& background, QWidget* parent)
    : QWidget(parent), background_(background) {
    // Tracking delivers moves with no button held, so the hover frame follows the pointer.
    setMouseTracking(true);
    // paintEvent fills the whole rectangle, so the toolkit need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageButtonBar::AddButton(int command, const QImage& image, const QString& tooltip) {
    QImage shown = WithKeyTransparent(image);
    // The disabled look is made once here, not on each paint.
    buttons_.push_back({command, shown, DisabledLook(shown), tooltip, true});
    update();
}

int ImageButtonBar::IndexOf(int command) const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].command == command) return static_cast<int>(i);
    return -1;
}

QRect ImageButtonBar::RectOf(int index) const {
    // With 32-pixel buttons, index 2 starts at x = 2 * (32 + 2) = 68; there is a single row,
    // always at y = 0.
    return QRect(index * (kButtonImageSize + kGap), 0, kButtonImageSize, kButtonImageSize);
}

QRect ImageButtonBar::ButtonRect(int command) const {
    int i = IndexOf(command);
    return i < 0 ? QRect() : RectOf(i);
}

QString ImageButtonBar::ToolTipOf(int command) const {
    int i = IndexOf(command);
    return i < 0 ? QString() : buttons_[static_cast<size_t>(i)].tooltip;
}

void ImageButtonBar::SetButtonEnabled(int command, bool enabled) {
    int i = IndexOf(command);
    if (i < 0) return;
    Button& b = buttons_[static_cast<size_t>(i)];
    if (b.enabled == enabled) return;
    b.enabled = enabled;
    // A disabled button loses its hover and pressed marks, so it shows no frame and a later
    // release is not treated as its click.
    if (!enabled) {
        if (hot_ == i) hot_ = -1;
        if (pressed_ == i) pressed_ = -1;
    }
    // Only that button's slot is repainted.
    update(RectOf(i));
}

bool ImageButtonBar::IsButtonEnabled(int command) const {
    int i = IndexOf(command);
    return i >= 0 && buttons_[static_cast<size_t>(i)].enabled;
}

int ImageButtonBar::IndexAt(QPoint pos) const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (RectOf(static_cast<int>(i)).contains(pos)) return static_cast<int>(i);
    return -1;
}

void ImageButtonBar::paintEvent(QPaintEvent*) {
    // QWidget painting is double-buffered by the toolkit.
    QPainter p(this);
    p.fillRect(rect(), background_);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        QRect r = RectOf(static_cast<int>(i));
        p.drawImage(r.topLeft(), b.enabled ? b.image : b.disabledImage);
        // Pressed with the pointer still on it shows sunken; pressed but dragged off, or merely
        // hovered, shows raised.
        if (static_cast<int>(i) == pressed_ && static_cast<int>(i) == hot_)
            DrawSunkenFrame(p, r);
        else if (static_cast<int>(i) == hot_ || static_cast<int>(i) == pressed_)
            DrawRaisedFrame(p, r);
    }
}

void ImageButtonBar::SetHot(int index) {
    // Disabled buttons never become hot.
    if (index >= 0 && !buttons_[static_cast<size_t>(index)].enabled) index = -1;
    if (index == hot_) return;
    // Both the old slot and the new slot are repainted, so the old frame goes away.
    if (hot_ >= 0) update(RectOf(hot_));
    hot_ = index;
    if (hot_ >= 0) update(RectOf(hot_));
}

void ImageButtonBar::mouseMoveEvent(QMouseEvent* e) { SetHot(IndexAt(e->position().toPoint())); }

void ImageButtonBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    int i = IndexAt(e->position().toPoint());
    if (i < 0 || !buttons_[static_cast<size_t>(i)].enabled) return;
    pressed_ = i;
    // A press can come with no move before it, so the button is made hot here too.
    hot_ = i;
    update(RectOf(i));
}

void ImageButtonBar::mouseReleaseEvent(QMouseEvent* e) {
    // pressed_ is -1 when the press missed every button, or when the pressed button was disabled
    // meanwhile.
    if (e->button() != Qt::LeftButton || pressed_ < 0) return;
    int was = pressed_;
    // The press is cleared before the signal, so the frame is repainted raised or blank whatever
    // the handler does.
    pressed_ = -1;
    update(RectOf(was));
    if (IndexAt(e->position().toPoint()) == was && buttons_[static_cast<size_t>(was)].enabled)
        emit commandPosted(buttons_[static_cast<size_t>(was)].command);
}

void ImageButtonBar::leaveEvent(QEvent*) { SetHot(-1); }

// Tooltips are answered per button, with its own slot as the area; leaving that area hides the
// tip. Returning true keeps the base class from showing the widget's own tip.
bool ImageButtonBar::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        int i = IndexAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), buttons_[static_cast<size_t>(i)].tooltip, this,
                               RectOf(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

}  // namespace app
