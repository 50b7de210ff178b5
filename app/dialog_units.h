// Dialog layouts are given in dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace app {

// The named font at the point size, or the desktop's sans-serif at that
// size when the font is not installed here.
QFont DialogFont(const QString& family, int pointSize);

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int w, int h) const;
    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

private:
    int baseX_;
    int baseY_;
};

}  // namespace app
