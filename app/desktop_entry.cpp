/*
 * Builds the text of a .desktop file from a profile: fixed keys, Exec, TryExec and Icon all named
 * after the program, and a MimeType list. The MIME list comes from the patterns of the first Add
 * dialog filter, looked up through the shared MIME database.
 */
#include "app/desktop_entry.h"

#include <QMimeDatabase>
#include <QRegularExpression>

#include "app/desktop_services.h"
#include "app/look.h"

namespace app {

QStringList OpenedMimeTypes(const settings::DeviceProfile& profile) {
    const QString filter = InputFileFilters(profile).front();
    // Captures the extension after each "*" up to a space or ")". For example, "*.mkv" gives
    // ".mkv", and the dummy name "file.mkv" is then looked up.
    const QRegularExpression patterns(QStringLiteral("\\*(\\.[^ )]+)"));
    QMimeDatabase db;
    QStringList types;
    for (auto it = patterns.globalMatch(filter); it.hasNext();) {
        const QString name = QStringLiteral("file") + it.next().captured(1);
        for (const QMimeType& type : db.mimeTypesForFileName(name)) {
            // Text types are skipped, and each type is kept once, in the order first seen.
            if (type.name().startsWith(QStringLiteral("text/"))) continue;
            if (!types.contains(type.name())) types << type.name();
        }
    }
    return types;
}

QString DesktopEntryText(const settings::DeviceProfile& profile) {
    const QString program = QString::fromLatin1(profile.programName);
    const QString device = profile.kind == settings::DeviceKind::Psp ? QStringLiteral("PSP")
                                                                     : QStringLiteral("iPod");
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=%1\n").arg(LookOf(profile).productTitle);
    text += QStringLiteral("GenericName=Video Converter\n");
    text += QStringLiteral("Comment=Convert video files into MP4 files for the %1\n").arg(device);
    // %F lets the launcher pass any number of files to the program.
    text += QStringLiteral("Exec=%1 %F\nTryExec=%1\nIcon=%1\nTerminal=false\n").arg(program);
    text += QStringLiteral("Categories=AudioVideo;Video;\n");
    text += QStringLiteral("MimeType=%1;\n").arg(OpenedMimeTypes(profile).join(QLatin1Char(';')));
    return text;
}

}  // namespace app
