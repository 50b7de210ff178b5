#include "app/path_list.h"

#include <QMimeData>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace app {

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return out;
    for (const fs::directory_entry& e : it) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code dirEc;
        if (e.is_directory(dirEc)) continue;
        out.push_back(e.path().string());
    }
    return out;
}

std::vector<std::string> ExpandPaths(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& p : paths) {
        const std::string path = p.toStdString();
        std::error_code ec;
        if (fs::is_directory(fs::path(path), ec)) {
            for (std::string& entry : FolderEntries(path)) out.push_back(std::move(entry));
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
