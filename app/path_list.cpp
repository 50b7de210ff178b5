#include "app/path_list.h"

#include <QMimeData>
#include <filesystem>
#include <system_error>

#include "engine/folder_files.h"

namespace fs = std::filesystem;

namespace app {

std::vector<std::string> ExpandPaths(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& p : paths) {
        const std::string path = p.toStdString();
        std::error_code ec;
        if (fs::is_directory(fs::path(path), ec)) {
            for (std::string& entry : engine::FolderFiles(path)) out.push_back(std::move(entry));
        } else {
            out.push_back(path);
        }
    }
    return out;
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
