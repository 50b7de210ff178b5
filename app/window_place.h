// Where the main window and its pop-up menu go on the screens.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace app {

// Moves a point that lies on no screen into the nearest screen's bounds
// horizontally; points on a screen are kept.
QPoint KeepOnScreens(QPoint p, const QList<QRect>& screens);

// Window rectangle: three quarters of the screen each way, centred.
QRect MainWindowRect(const QRect& screen);

}  // namespace app
