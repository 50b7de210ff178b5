// The images of the button bar and the program icon, drawn here in code.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace app {

inline constexpr int kButtonImageSize = 32;
inline constexpr int kButtonImageCount = 10;

// The colour that marks transparent pixels of the images.
inline QColor TransparentKey() { return QColor(192, 192, 192); }

// One row of the ten 32 x 32 images on the key colour, 24-bit, in the order
// of the bar's buttons.
QImage ButtonImageStrip();

// Pixels of the key colour made transparent.
QImage WithKeyTransparent(const QImage& image);

// The look of a disabled button: the image blended with the key colour so
// that only a quarter of its own colour remains; transparent stays so.
QImage DisabledLook(const QImage& image);

// The program icon, tinted with the program's colour.
QIcon ProgramIcon(const QColor& tint);
QImage ProgramIconImage(const QColor& tint, int size);

}  // namespace app
