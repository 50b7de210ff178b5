/*
 * Presents one DVD title as a seekable byte stream. Open reopens the disc, lays its cells end to
 * end in a flat sector space, and refuses titles whose first sectors hold scrambled packets. Read
 * maps the position to a title sector, refills a buffer of up to 64 sectors from the cell holding
 * it when needed, and copies from it; Seek only moves the position.
 */
#include "disc/dvd_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disc/dvd_titles.h"

namespace disc {

namespace {

constexpr int64_t kSector = DVD_VIDEO_LB_LEN;
// Sectors read at once, and how many of each cell's first are looked at
// for scrambled packets before anything is read.
constexpr int64_t kReadSectors = 64;
constexpr int64_t kCheckedSectors = 32;

}  // namespace

media::ResultOr<std::unique_ptr<media::ByteStream>> DvdTitleStream::Open(const std::string& root, int32_t titleSet,
                                                                          std::vector<SectorRun> cells) {
    std::unique_ptr<DvdTitleStream> stream(new DvdTitleStream());
    stream->dvd_ = OpenDvd(root);
    if (!stream->dvd_) return {media::Result::Failure(EIO, "the disc cannot be read")};
    stream->file_.reset(DVDOpenFile(stream->dvd_.get(), titleSet, DVD_READ_TITLE_VOBS));
    if (!stream->file_) return {media::Result::Failure(EIO, "the disc's title cannot be read")};
    int64_t sectors = 0;
    for (const SectorRun& cell : cells) {
        // Running totals: cells of 100 and 50 sectors start at 0 and 100, making the title 150
        // sectors.
        stream->cellStarts_.push_back(sectors);
        sectors += int64_t{cell.last} - cell.first + 1;
    }
    stream->cells_ = std::move(cells);
    stream->size_ = sectors * kSector;
    stream->buffer_.resize(static_cast<size_t>(kReadSectors * kSector));
    // Scrambled sectors would decode as garbage: the disc is refused
    // before anything is made of it.
    for (const SectorRun& cell : stream->cells_) {
        // At most the first 32 sectors of each cell are checked; a failed read is passed over, not
        // taken as scrambled.
        const int count = static_cast<int>(std::min<int64_t>(kCheckedSectors, int64_t{cell.last} - cell.first + 1));
        const ssize_t got = DVDReadBlocks(stream->file_.get(), static_cast<int>(cell.first), static_cast<size_t>(count),
                                          stream->buffer_.data());
        if (got > 0 && HoldsScrambledPacket(stream->buffer_.data(), static_cast<size_t>(got)))
            return {media::Result::Failure(EACCES, kEncrypted)};
    }
    return {media::Result::Ok(), std::move(stream)};
}

bool DvdTitleStream::Fill(int64_t position) {
    const int64_t sector = position / kSector;
    // upper_bound finds the first cell starting after the sector, so the one before holds it: with
    // starts 0 and 100, sector 120 lies in cell 1.
    const size_t cell =
        static_cast<size_t>(std::upper_bound(cellStarts_.begin(), cellStarts_.end(), sector) - cellStarts_.begin()) - 1;
    const int64_t intoCell = sector - cellStarts_[cell];
    const int64_t cellLength = int64_t{cells_[cell].last} - cells_[cell].first + 1;
    // A read never crosses a cell's end, since the next cell may lie elsewhere in the VOB files:
    // with 10 sectors left in the cell, 10 are read, not 64.
    const int64_t count = std::min(kReadSectors, cellLength - intoCell);
    const ssize_t got = DVDReadBlocks(file_.get(), static_cast<int>(cells_[cell].first + intoCell),
                                      static_cast<size_t>(count), buffer_.data());
    if (got <= 0) return false;
    bufferStart_ = sector;
    bufferSectors_ = got;
    return true;
}

int64_t DvdTitleStream::Read(uint8_t* into, int64_t size) {
    int64_t done = 0;
    while (done < size && position_ < size_) {
        const int64_t sector = position_ / kSector;
        // Refills when nothing is buffered yet or the position has left the buffered sectors, as
        // after a Seek.
        if (bufferStart_ < 0 || sector < bufferStart_ || sector >= bufferStart_ + bufferSectors_) {
            // A failure after some bytes returns the short count; -1 only when nothing was read.
            if (!Fill(position_)) return done > 0 ? done : -1;
        }
        const int64_t offset = position_ - bufferStart_ * kSector;
        const int64_t take = std::min(size - done, bufferSectors_ * kSector - offset);
        std::memcpy(into + done, buffer_.data() + offset, static_cast<size_t>(take));
        done += take;
        position_ += take;
    }
    return done;
}

bool DvdTitleStream::Seek(int64_t position) {
    // Seeking to exactly size_ is allowed; Read then returns 0.
    if (position < 0 || position > size_) return false;
    position_ = position;
    return true;
}

}  // namespace disc
