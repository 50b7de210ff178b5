// The file underneath the MP4 output stream: whole-block writes, absolute
// seeks and 64-bit positions. The real file and test doubles implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace mp4 {

class OutputFile {
public:
    virtual ~OutputFile() = default;

    // Writes the whole block at the current position and advances it.
    // Returns 0, or a negative value when not every byte was written.
    virtual int32_t Write(const uint8_t* data, size_t size) = 0;
    // Moves to an absolute position. Returns 0, or a negative value.
    virtual int32_t Seek(int64_t position) = 0;
    // The current position.
    virtual int64_t Tell() const = 0;
};

// Creates (or truncates) a file for writing; nullptr when it cannot be made.
std::unique_ptr<OutputFile> OpenOutputFile(const std::filesystem::path& path);

// The file behind a descriptor open for writing, at its start; the object
// closes it. nullptr for a negative descriptor.
std::unique_ptr<OutputFile> OutputFileOn(int fd);

}  // namespace mp4
