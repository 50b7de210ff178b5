// One subtitle stream read from its file at once, before the pictures are
// converted: its codec, its packets with their times on the output's clock,
// and the fonts the file carries for it. A separate reading of the file that
// takes only this stream's packets, so that every subtitle is known, with
// its end, before the first picture that shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/av_handles.h"
#include "media/disc_title.h"
#include "media/result.h"
#include "subtitles/subtitle_handles.h"

namespace subtitles {

struct SubtitlePacket {
    int64_t start = 0;     // ticks on the output's clock
    int64_t duration = 0;  // ticks; 0 when the file does not say
    media::PacketPtr packet;
};

// A font file attached to the input (Matroska attachments).
struct AttachedFont {
    std::string name;
    std::vector<char> bytes;
};

struct SubtitleStream {
    CodecParametersPtr codec;
    AVRational timeBase{1, 1000};
    std::vector<SubtitlePacket> packets;  // in the file's order
    std::vector<AttachedFont> fonts;
};

// Where the subtitles are: a file and one of its streams.
struct StreamLocation {
    std::string path;
    int32_t streamIndex = -1;  // -1: the file's first subtitle stream (a subtitle file)
    // Ticks taken off every time: the input's start time for a stream of the
    // input itself, 0 for a subtitle file (whose times count from the start).
    int64_t offset = 0;
    // The disc's title the stream is in, when `path` is a disc.
    std::shared_ptr<const media::DiscTitle> title;
};

// Reads every packet of the stream. `stopped` is asked now and then while
// the file is read; once it says yes the reading ends with what it has.
// Fails when the file cannot be opened or holds no such subtitle stream
// (EINVAL), or for want of memory (ENOMEM); the reason is in words for the
// user.
media::ResultOr<SubtitleStream> ReadSubtitleStream(const StreamLocation& where,
                                                   const std::function<bool()>& stopped);

}  // namespace subtitles
