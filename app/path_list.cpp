/*
 * Turns paths and drag-and-drop or clipboard data into lists of local files. ExpandPaths converts
 * each path to a standard string and lets engine::ExpandFolders replace folders. LocalFilesOf
 * reads either a uri-list or the file managers' copied-files text, and drops any address that is
 * not local.
 */
#include "app/path_list.h"

#include <QMimeData>

#include "batch/folder_files.h"

namespace app {

std::vector<std::string> ExpandPaths(const QStringList& paths) {
    std::vector<std::string> list;
    for (const QString& p : paths) list.push_back(p.toStdString());
    return engine::ExpandFolders(list);
}

namespace {

QStringList LocalFilesOfUrls(const QList<QUrl>& urls) {
    QStringList files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

}  // namespace

QStringList LocalFilesOf(const QMimeData* data) {
    if (!data) return {};
    if (data->hasUrls()) return LocalFilesOfUrls(data->urls());
    // "copy" or "cut", then one address per line.
    const char* copied = "x-special/gnome-copied-files";
    if (data->hasFormat(copied)) {
        QList<QByteArray> lines = data->data(copied).split('\n');
        QList<QUrl> urls;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i].trimmed();
            if (!line.isEmpty()) urls << QUrl::fromEncoded(line);
        }
        return LocalFilesOfUrls(urls);
    }
    return {};
}

}  // namespace app
