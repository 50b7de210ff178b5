// The bytes of one DVD title: the sectors of its cells in play order, read
// through a reader of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/dvd_handles.h"
#include "media/disc_title.h"

namespace disc {

// A cell's sectors in its title set's VOB files, last one included.
struct SectorRun {
    uint32_t first = 0;
    uint32_t last = 0;
};

class DvdTitleStream : public media::ByteStream {
public:
    // Opens the disc at `root` again and the title VOBs of `titleSet`; the
    // failure tells why it cannot be read (encryption among them).
    static media::ResultOr<std::unique_ptr<media::ByteStream>> Open(const std::string& root, int32_t titleSet,
                                                                     std::vector<SectorRun> cells);

    int64_t Read(uint8_t* into, int64_t size) override;
    bool Seek(int64_t position) override;
    int64_t size() const override { return size_; }

private:
    DvdTitleStream() = default;
    // Reads the sectors around byte `position` into the buffer.
    bool Fill(int64_t position);

    DvdPtr dvd_;
    DvdFilePtr file_;
    std::vector<SectorRun> cells_;
    std::vector<int64_t> cellStarts_;  // each cell's first sector in the title
    int64_t size_ = 0;
    int64_t position_ = 0;
    std::vector<unsigned char> buffer_;
    int64_t bufferStart_ = -1;  // title sector in buffer_[0]
    int64_t bufferSectors_ = 0;
};

}  // namespace disc
