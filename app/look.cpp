#include "app/look.h"

namespace app {

const Look& LookOf(const settings::DeviceProfile& profile) {
    static const Look ipod{
        "Brintavess iPod Video Converter",
        "About Brintavess iPod Video Converter",
        "Brintavess iPod Video Converter v2.02",
        "Add output files to iPod",
        QColor(183, 220, 198),
        QColor(224, 240, 224),
    };
    static const Look psp{
        "Brintavess PSP Video Converter",
        "About Brintavess PSP Video Converter",
        "Brintavess PSP Video Converter v2.02",
        "Copy output files to PSP",
        QColor(214, 218, 235),
        QColor(240, 240, 240),
    };
    return profile.kind == settings::DeviceKind::Psp ? psp : ipod;
}

}  // namespace app
