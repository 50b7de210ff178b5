// One title of a disc as the rest of the program sees it: a byte stream of
// MPEG program stream packs (its cells one after the other, in play order)
// and what the disc's own tables say of it (languages, palette, shape,
// chapters, length). Made by the disc reader, read by the media source and
// the subtitle reader. Headers only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/result.h"

namespace media {

// A stream of bytes read in order, with seeking. One reader per thread.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Up to `size` bytes at the current place into `into`: the count read,
    // 0 at the end, -1 when the disc cannot be read there.
    virtual int64_t Read(uint8_t* into, int64_t size) = 0;
    // Goes to `position` (from the start); false when it is past the end.
    virtual bool Seek(int64_t position) = 0;
    // The stream's length in bytes.
    virtual int64_t size() const = 0;
};

// A sound or subtitle stream the disc's tables describe.
struct TitleStream {
    int32_t streamId = 0;   // the stream's id in the program stream, as the demuxer gives it (0x80 AC-3, 0x20 subpicture...)
    std::string language;   // ISO 639-1 or 639-2 code as the disc writes it; empty when none
    int32_t channels = 0;   // sound only
};

// A run of the stream whose clock goes on from one start: a cell.
struct TitleCell {
    int64_t firstByte = 0;   // where it begins in the title's stream
    int64_t endByte = 0;     // where the next begins
    int64_t clockStart = 0;  // its own clock at its first picture (90 kHz)
    int64_t titleStart = 0;  // how far into the title it begins (90 kHz)
};

struct DiscTitle {
    int32_t number = 0;      // from 1, as the disc numbers its titles
    int64_t chain = 0;       // the same for titles that play the same program
    int64_t duration = 0;    // 100-ns ticks
    std::vector<int64_t> chapters;  // each chapter's start in ticks, from 0
    std::vector<TitleStream> sound;
    std::vector<TitleStream> subtitles;
    std::vector<uint32_t> palette;  // the subpictures' 16 colours, 0xRRGGBB; empty when none
    int32_t aspectWidth = 0;        // the pictures' display shape (4:3, 16:9); 0 when not told
    int32_t aspectHeight = 0;
    std::vector<TitleCell> cells;
    // A reader of its own over the title's bytes; the failure tells why
    // there is none (the disc is encrypted, cannot be read).
    std::function<ResultOr<std::unique_ptr<ByteStream>>()> open;
};

}  // namespace media
