// Turning dropped or pasted items into the files the list takes.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

class QMimeData;

namespace app {

// For each path in order: a folder gives its entries (engine::FolderFiles:
// sorted by name, no folders, no hidden entries), anything else itself.
std::vector<std::string> ExpandPaths(const QStringList& paths);

// The local files of a clipboard or drop (a uri-list, or the copied-files
// list of desktop file managers). Empty when it holds none.
QStringList LocalFilesOf(const QMimeData* data);

}  // namespace app
