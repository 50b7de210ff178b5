/*
 * Chooses one of two fixed Look records by device kind; any kind other than PSP gets the iPod
 * look.
 */
#include "app/look.h"

#include "settings/version.h"

namespace app {

const Look& LookOf(const settings::DeviceProfile& profile) {
    const QString version = QStringLiteral(" v") + QString::fromLatin1(settings::kAboutVersion);
    // Function statics are built on the first call only, so the version text is read into them
    // once.
    static const Look ipod{
        "Brintavess iPod Video Converter",
        "About Brintavess iPod Video Converter",
        "Brintavess iPod Video Converter" + version,
        "Add output files to iPod",
        QColor(183, 220, 198),
        QColor(224, 240, 224),
    };
    static const Look psp{
        "Brintavess PSP Video Converter",
        "About Brintavess PSP Video Converter",
        "Brintavess PSP Video Converter" + version,
        "Copy output files to PSP",
        QColor(214, 218, 235),
        QColor(240, 240, 240),
    };
    return profile.kind == settings::DeviceKind::Psp ? psp : ipod;
}

}  // namespace app
