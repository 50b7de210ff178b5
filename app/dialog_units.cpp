/*
 * Turns dialog units into pixels for one font. DialogFont picks the named family, or the desktop's
 * general font when that family is missing. DialogUnits measures the font once into a horizontal
 * and a vertical base. X, Y and Rect then scale unit values by base/4 and base/8, with rounding.
 */
#include "app/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace app {

QFont DialogFont(const QString& family, int pointSize) {
    QFont font;
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        font.setFamily(family);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSize(pointSize);
    return font;
}

namespace {
// Computes a*b/c in 64 bits and rounds half away from zero: MulDiv(7, 6, 4) gives (42+2)/4 = 11,
// where plain division would give 10.
int MulDiv(int a, int b, int c) {
    const long long prod = static_cast<long long>(a) * b;
    return static_cast<int>((prod + (prod >= 0 ? c / 2 : -c / 2)) / c);
}
}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics fm(font);
    // The average width of the 52 letters, rounded as the platform does.
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters/26 is twice the average width, so adding 1 and halving rounds it: a 52-letter run
    // 312 pixels wide gives 12, then (12+1)/2 = 6.
    baseX_ = (letters / 26 + 1) / 2;
    baseY_ = fm.height();
    // The bases stay at least 1, so even an unmeasurable font yields nonzero sizes.
    if (baseX_ <= 0) baseX_ = 1;
    if (baseY_ <= 0) baseY_ = 1;
}

int DialogUnits::X(int units) const { return MulDiv(units, baseX_, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, baseY_, 8); }

QRect DialogUnits::Rect(int x, int y, int w, int h) const {
    return QRect(X(x), Y(y), X(w), Y(h));
}

}  // namespace app
