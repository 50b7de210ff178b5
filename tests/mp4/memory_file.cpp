/*
 * In-memory output file that stores bytes in 4096-byte pages keyed by page number. Pages that
 * would hold only zeros are never created. Reads and writes split each request at page boundaries,
 * and reads fill absent pages with zeros. Several MemoryFile objects can share one MemoryFileData
 * through the shared pointer, and each keeps its own position. A test reads back through that data
 * what the writer produced.
 */
#include "tests/mp4/memory_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mp4_test {
namespace {

// Compares against one static page of zeros, so `count` must not exceed kPage; the loops below
// only pass pieces cut at page boundaries.
bool AllZero(const uint8_t* bytes, size_t count) {
    static const uint8_t zeros[MemoryFileData::kPage] = {};
    return std::memcmp(bytes, zeros, count) == 0;
}

}  // namespace

std::string MemoryFileData::Read(uint64_t offset, size_t count) const {
    // Reading at or past the end yields an empty string.
    if (offset >= size) return {};
    count = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
    // Zero-filled, so pages that were never stored read back as zeros without a copy.
    std::string out(count, '\0');
    for (size_t done = 0; done < count;) {
        uint64_t at = offset + done;
        size_t inPage = static_cast<size_t>(at % kPage);
        // A piece ends at the page boundary or the request's end. For example, offset 4090 and
        // count 10 give pieces of 6 bytes from page 0 and 4 from page 1.
        size_t piece = std::min(count - done, static_cast<size_t>(kPage) - inPage);
        auto page = pages.find(at / kPage);
        if (page != pages.end()) std::memcpy(out.data() + done, page->second.data() + inPage, piece);
        done += piece;
    }
    return out;
}

int32_t MemoryFile::Write(const uint8_t* bytes, size_t count) {
    MemoryFileData& d = *data_;
    // Logs the size asked for, before any cut to capacity.
    if (d.logWrites) d.writes.push_back(count);
    // Bytes past `capacity` are dropped. A write starting at or beyond it stores nothing.
    size_t room = position_ >= d.capacity ? 0 : static_cast<size_t>(std::min<int64_t>(
                                                     static_cast<int64_t>(count), d.capacity - position_));
    for (size_t done = 0; done < room;) {
        uint64_t at = static_cast<uint64_t>(position_) + done;
        size_t inPage = static_cast<size_t>(at % MemoryFileData::kPage);
        size_t piece = std::min(room - done, static_cast<size_t>(MemoryFileData::kPage) - inPage);
        auto page = d.pages.find(at / MemoryFileData::kPage);
        // An all-zero piece aimed at an absent page is skipped; it reads back as zeros anyway, so
        // sparse gaps cost no memory.
        if (page == d.pages.end() && !AllZero(bytes + done, piece))
            page = d.pages.emplace(at / MemoryFileData::kPage, std::vector<uint8_t>(MemoryFileData::kPage)).first;
        if (page != d.pages.end()) std::memcpy(page->second.data() + inPage, bytes + done, piece);
        done += piece;
    }
    // After a partial write the position still advances past the stored bytes, and the call
    // reports -ENOSPC.
    position_ += static_cast<int64_t>(room);
    // Seeking back and rewriting never shrinks the file.
    d.size = std::max<uint64_t>(d.size, static_cast<uint64_t>(position_));
    return room == count ? 0 : -ENOSPC;
}

int32_t MemoryFile::Seek(int64_t position) {
    // Positions past the end are accepted; a later write leaves a zero-filled gap.
    if (position < 0) return -EINVAL;
    position_ = position;
    return 0;
}

}  // namespace mp4_test
