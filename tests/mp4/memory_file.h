// Test double for the MP4 output file: keeps the written bytes in memory,
// sparsely (pages never written with anything but zeros take no room), so
// files beyond 4 GiB can be written; logs the size of every block write
// and can refuse to grow past a capacity, like a full disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mp4/output_file.h"

namespace mp4_test {

struct MemoryFileData {
    static constexpr uint64_t kPage = 4096;

    std::unordered_map<uint64_t, std::vector<uint8_t>> pages;
    uint64_t size = 0;                // one past the last byte written
    std::vector<size_t> writes;       // sizes of the block writes, in order
    int64_t capacity = INT64_MAX;     // writes beyond this fail
    bool logWrites = true;

    // `count` bytes from `offset`, cut at the end of the file.
    std::string Read(uint64_t offset, size_t count) const;
    std::string Bytes() const { return Read(0, static_cast<size_t>(size)); }
};

class MemoryFile final : public mp4::OutputFile {
public:
    explicit MemoryFile(std::shared_ptr<MemoryFileData> data) : data_(std::move(data)) {}

    int32_t Write(const uint8_t* bytes, size_t count) override;
    int32_t Seek(int64_t position) override;
    int64_t Tell() const override { return position_; }

private:
    std::shared_ptr<MemoryFileData> data_;
    int64_t position_ = 0;
};

}  // namespace mp4_test
