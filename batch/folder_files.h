// The files a folder adds to the list, in the order a file manager shows
// them.
#pragma once

#include <string>
#include <vector>

namespace engine {

// Whether name `a` comes before name `b`: letters without regard to case,
// runs of digits by their value ("ep2" before "ep10"); names that differ
// only in case keep a fixed order.
bool NaturalLess(const std::string& a, const std::string& b);

// The paths of the entries directly inside `folder`, sorted by name with
// NaturalLess, without folders, hidden entries and a disc's tables and
// menus (disc::IsDiscTableFile). Empty when it cannot be listed.
std::vector<std::string> FolderFiles(const std::string& folder);

// The files of a list of paths, in order: a folder gives its FolderFiles,
// a folder holding a disc and anything else itself, except a disc's tables
// and menus.
std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths);

}  // namespace engine
