// Turning dropped or pasted items into the files the list takes.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

class QMimeData;

namespace app {

// The entries directly inside a folder, in the order the file system lists
// them, without folders and hidden entries. Empty when it cannot be listed.
std::vector<std::string> FolderEntries(const std::string& folder);

// For each path in order: a folder gives its entries, anything else itself.
std::vector<std::string> ExpandPaths(const QStringList& paths);

// The local files of a clipboard or drop (a uri-list, or the copied-files
// list of desktop file managers). Empty when it holds none.
QStringList LocalFilesOf(const QMimeData* data);

}  // namespace app
