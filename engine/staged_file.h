// A file written under a hidden name in the folder of its final name (so on
// the same file system) and given that name only once it is complete. Until
// then a file of that name stays as it was; a file that fails leaves
// nothing behind; a symbolic link at the name is replaced itself, never the
// file it points to.
//
//   StagedFile movie;
//   if (movie.Create("/out/a.mp4") != 0) ...   // "/out/.a.mp4.k3Xz9q"
//   ... write through movie.Descriptor() or movie.path() ...
//   movie.Save();                               // now "/out/a.mp4"
//   // or let it go: the destructor removes what was not saved
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile() { Discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Makes the hidden file, empty, beside `finalPath`. 0, or -errno: the
    // folder cannot take it, the final name is too long for the folder, or
    // a folder has the final name (-EISDIR).
    int32_t Create(const std::string& finalPath);

    bool created() const { return fd_ >= 0; }
    // The hidden file, while it has not been saved.
    const std::string& path() const { return path_; }
    // The hidden file's descriptor, open for writing; this object keeps it.
    int Descriptor() const { return fd_; }

    // Writes the file's bytes through to the disk and gives it the name
    // `finalPath` (in the same folder as the one it was created for),
    // replacing what had that name. 0, or -errno (the hidden file is then
    // removed).
    int32_t Save(const std::string& finalPath);
    // Removes the hidden file, when it was not saved.
    void Discard();

private:
    std::string path_;
    int fd_ = -1;
};

// The hidden name for `finalName`: a dot, the name, a dot and `unique`,
// shortened at a character boundary to at most `longest` bytes.
std::string HiddenNameFor(const std::string& finalName, const std::string& unique, size_t longest);

}  // namespace engine
