/*
 * Placement arithmetic for the main window. A point that lies off every screen is pulled into the
 * nearest screen's horizontal span, and a centred rectangle of three quarters is computed from a
 * screen.
 */
#include "app/window_place.h"

#include <algorithm>

namespace app {

QPoint KeepOnScreens(QPoint p, const QList<QRect>& screens) {
    if (screens.isEmpty()) return p;
    for (const QRect& s : screens)
        if (s.contains(p)) return p;
    // The nearest screen, by the distance from the point to its rectangle.
    auto distance = [p](const QRect& s) {
        const int dx = p.x() < s.left() ? s.left() - p.x() : p.x() > s.right() ? p.x() - s.right() : 0;
        const int dy = p.y() < s.top() ? s.top() - p.y() : p.y() > s.bottom() ? p.y() - s.bottom() : 0;
        // The squares are taken in 64 bits so that large coordinates cannot overflow, and squaring
        // keeps the order of the real distances.
        return static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
    };
    const QRect nearest = *std::min_element(screens.begin(), screens.end(),
                                            [&](const QRect& a, const QRect& b) {
                                                return distance(a) < distance(b);
                                            });
    // Only x is clamped; y is returned as given.
    return QPoint(std::clamp(p.x(), nearest.left(), nearest.right()), p.y());
}

QRect MainWindowRect(const QRect& screen) {
    const int sw = screen.width();
    const int sh = screen.height();
    // For example, a 1920-wide screen at x 0 gives a left edge of 960 - 720 = 240 and a width of
    // 1440.
    return QRect(screen.x() + sw / 2 - sw * 3 / 8, screen.y() + sh / 2 - sh * 3 / 8, sw * 3 / 4,
                 sh * 3 / 4);
}

}  // namespace app
