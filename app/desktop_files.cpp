// Writes the menu entries and the icons of both desktop programs into the
// `share` tree of an install:
//   app_desktop_files OUTDIR SIZE...
// gives OUTDIR/applications/<program>.desktop and
// OUTDIR/icons/hicolor/<SIZE>x<SIZE>/apps/<program>.png.
#include <QDir>
#include <QFile>
#include <cstdio>
#include <string>

#include "app/button_images.h"
#include "app/desktop_entry.h"
#include "app/look.h"

// Returns 2 on a usage error, 1 when any file cannot be written, and 0 otherwise. The first
// failure stops the run, so later files are not written.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: app_desktop_files OUTDIR SIZE...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // iPod first, then PSP. Each gets its .desktop file and one icon per size argument.
    for (const settings::DeviceProfile* profile : {&settings::IpodProfile(), &settings::PspProfile()}) {
        const QString program = QString::fromLatin1(profile->programName);
        out.mkpath(QStringLiteral("applications"));
        QFile entry(out.filePath(QStringLiteral("applications/%1.desktop").arg(program)));
        if (!entry.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            entry.write(app::DesktopEntryText(*profile).toUtf8()) < 0 || !entry.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(entry.fileName()));
            return 1;
        }
        for (int i = 2; i < argc; ++i) {
            // std::stoi throws on an argument that is not a number, which ends the program. An
            // argument of "48" gives icons/hicolor/48x48/apps.
            const int size = std::stoi(argv[i]);
            const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(size);
            out.mkpath(folder);
            const QString file = out.filePath(folder + QStringLiteral("/%1.png").arg(program));
            // Each icon is drawn at its exact pixel size in the profile's colourA.
            if (!app::ProgramIconImage(app::LookOf(*profile).colourA, size).save(file, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
