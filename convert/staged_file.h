// A file written in the folder of its final name (so on the same file
// system) and given that name only once it is complete. While it is
// written it has no name at all (O_TMPFILE): a kill, a crash or a power
// cut at any moment leaves nothing behind. Where the file system makes no
// such file, it is written under a hidden name instead, removed when it is
// let go unsaved. Until it is saved a file of the final name stays as it
// was; a symbolic link at the name is replaced itself, never the file it
// points to.
//
//   StagedFile movie;
//   if (!movie.Create("/out/a.mp4").ok()) ...  // no name (or "/out/.a.mp4.k3Xz9q")
//   ... write through movie.Descriptor() ...
//   movie.Save("/out/a.mp4");                   // now "/out/a.mp4"
//   // or let it go: nothing stays of what was not saved
//   movie.Save("/out/a.mp4", StagedFile::Existing::Keep);  // EEXIST when the name is taken
#pragma once

#include <cstdint>
#include <string>

#include "media/result.h"

namespace engine {

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile() { Discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Makes the file, empty, in the folder of `finalPath`. Well, or the
    // system's error: the folder cannot take it, the final name is too long
    // for the folder, or a folder has the final name (EISDIR).
    media::Result Create(const std::string& finalPath);

    bool created() const { return fd_ >= 0; }
    // The hidden name of a file written under one, while it has not been
    // saved; empty for a file with no name.
    const std::string& path() const { return path_; }
    // The file's descriptor, open for reading and writing; this object
    // keeps it.
    int Descriptor() const { return fd_; }

    // What Save does with a file (or link) that already has the final name.
    enum class Existing { Replace, Keep };

    // Writes the file's bytes through to the disk and gives it the name
    // `finalPath` (in the same folder as the one it was created for): a
    // new name at once, an existing one replaced by a rename, or with
    // Existing::Keep left as it was (EEXIST, with no moment in which the
    // name could be taken over). Well, or the system's error (nothing of
    // the file then stays).
    media::Result Save(const std::string& finalPath, Existing existing = Existing::Replace);
    // Lets the file go unsaved: nothing of it stays.
    void Discard();

private:
    int SaveNameless(const std::string& finalPath, Existing existing);
    int SaveHidden(const std::string& finalPath, Existing existing);

    std::string path_;    // the hidden name; empty while the file has none
    std::string folder_;  // where it was made
    int fd_ = -1;
};

// The hidden name for `finalName`: a dot, the name, a dot and `unique`,
// shortened at a character boundary to at most `longest` bytes.
std::string HiddenNameFor(const std::string& finalName, const std::string& unique, size_t longest);

}  // namespace engine
