// Picture subtitles (Blu-ray PGS, DVD VobSub, DVB) decoded with libavcodec
// as the pictures reach their times, scaled with the source picture into
// the output between its bars, and drawn over it. Each subtitle shows from
// its start until its stated end or the next one, whichever comes first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/av_handles.h"
#include "media/result.h"
#include "subtitles/subtitle_handles.h"
#include "subtitles/subtitle_layer.h"
#include "subtitles/subtitle_stream.h"

namespace subtitles {

class BitmapLayer : public SubtitleLayer {
public:
    // `stream` must outlive the layer. `forcedOnly`: only the pictures
    // marked forced are shown. EINVAL, with the reason, when there is no
    // decoder for the stream.
    static media::ResultOr<std::unique_ptr<BitmapLayer>> Open(const SubtitleStream& stream, const OutputFrame& frame,
                                                              bool forcedOnly);

    bool Update(int64_t time, Overlay& overlay) override;
    void Restart() override;
    int64_t skipped() const override { return skipped_; }

private:
    struct Event {
        int64_t start = 0;
        int64_t end = INT64_MAX;  // INT64_MAX: until the next one
        DecodedSubtitle subtitle;
        int64_t serial = 0;
    };

    BitmapLayer(const SubtitleStream& stream, const OutputFrame& frame, bool forcedOnly)
        : stream_(stream), frame_(frame), forcedOnly_(forcedOnly) {}
    bool OpenDecoder();
    // The next subtitle in the stream; nothing at its end.
    std::optional<Event> DecodeNext();
    void Draw(const Event& event, Overlay& overlay);
    void DrawRect(const AVSubtitleRect& rect, media::PictureSize canvas, Overlay& overlay);

    const SubtitleStream& stream_;
    const OutputFrame frame_;
    const bool forcedOnly_;
    media::CodecContextPtr decoder_;
    size_t nextPacket_ = 0;
    std::optional<Event> current_, next_;
    bool primed_ = false;
    int64_t serial_ = 0;
    int64_t shownSerial_ = -1;  // the event drawn in the overlay; 0: nothing drawn
    int64_t skipped_ = 0;
    std::vector<uint8_t> colours_, scaled_;
};

}  // namespace subtitles
