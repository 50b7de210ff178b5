// Buffered big-endian byte stream that every byte of an MP4 file goes
// through, with back-patching of box sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mp4/output_file.h"

namespace mp4 {

class Mp4OutputStream {
public:
    static constexpr int32_t kBufferSize = 16384;

    // The stream owns the file and closes it when it goes away.
    explicit Mp4OutputStream(std::unique_ptr<OutputFile> file, int32_t bufferSize = kBufferSize);

    void PutByte(uint32_t value) {
        buffer_[fill_++] = static_cast<uint8_t>(value);
        if (fill_ == buffer_.size()) Flush();
    }
    void PutBe16(uint32_t value);
    void PutBe32(uint32_t value);
    void PutBe64(uint64_t value);
    // The characters of the text without its terminator ("moov", "M4V ").
    void PutTag(const char* tag);
    // Any length; blocks larger than the buffer are allowed. <= 0 writes nothing.
    void PutBytes(const uint8_t* data, int64_t length);

    // Writes what the buffer holds to the file as one block.
    void Flush();
    // Flushes, then returns the file position.
    int64_t Tell();
    // Flushes, then moves the file position.
    void Seek(int64_t position);
    // Completes a box that starts at `start` with a 32-bit size written as 0:
    // patches the size and returns it; appending continues after the box.
    int64_t FinishBox(int64_t start);

    // 0 while every write and seek succeeded, else the first failure (negative).
    int32_t error() const { return error_; }

    OutputFile& file() { return *file_; }

private:
    void Fail(int32_t result) {
        if (result < 0 && error_ == 0) error_ = result;
    }

    std::vector<uint8_t> buffer_;
    size_t fill_ = 0;
    std::unique_ptr<OutputFile> file_;
    int32_t error_ = 0;
};

// Marks the start of a box whose size is patched by FinishBox: remembers the
// position, writes a 32-bit 0 and the type. Returns the start.
int64_t BeginBox(Mp4OutputStream& out, const char* type);

}  // namespace mp4
