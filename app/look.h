// Texts and colours that differ between the two programs.
#pragma once

#include <QColor>
#include <QString>

#include "settings/settings.h"

namespace app {

struct Look {
    QString productTitle;     // window title and dialog captions
    QString aboutCaption;
    QString aboutText;
    QString deviceAction;     // second choice of the "Next step" dialog
    QColor colourA;           // window, bars, status line
    QColor colourB;           // file list and its header
};

const Look& LookOf(const settings::DeviceProfile& profile);

}  // namespace app
