// One-pixel raised and sunken frames shared by the program's own controls.
#pragma once

#include <QPainter>
#include <QRect>

namespace app {

// White top and left edges, black right and bottom.
void DrawRaisedFrame(QPainter& p, const QRect& r);
// Black top and left edges, white right and bottom.
void DrawSunkenFrame(QPainter& p, const QRect& r);

}  // namespace app
