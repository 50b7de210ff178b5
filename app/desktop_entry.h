// The freedesktop menu entry of a desktop program.
#pragma once

#include <QString>
#include <QStringList>

#include "settings/settings.h"

namespace app {

// MIME types of the files the Add dialog offers first, as the shared MIME
// database names them (text types that share an extension left out).
QStringList OpenedMimeTypes(const settings::DeviceProfile& profile);

// The .desktop file of the program, named after its window title.
QString DesktopEntryText(const settings::DeviceProfile& profile);

}  // namespace app
