#include "app/centred_dialog.h"

namespace app {

void CentreOnParent(QWidget& dialog) {
    QWidget* parent = dialog.parentWidget();
    if (!parent) return;
    const QWidget* window = parent->window();
    QRect area(QPoint(0, 0), dialog.size());
    area.moveCenter(window->mapToGlobal(window->rect().center()));
    // The dialog's own area, not its frame: the frame is unknown until the
    // window manager has put one around it.
    dialog.setGeometry(area);
}

}  // namespace app
