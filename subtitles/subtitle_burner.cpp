/*
 * Reads a subtitle stream, chooses a picture or a text layer by the codec's bitmap property, and
 * on each Draw lets that layer update one shared overlay. When the overlay is empty the caller's
 * picture is returned unchanged; otherwise a copy is blended and returned. The layer refers to the
 * stream stored in the burner.
 */
#include "subtitles/subtitle_burner.h"

#include <cerrno>
#include <cstring>

#include "subtitles/bitmap_layer.h"
#include "subtitles/text_layer.h"

namespace subtitles {

namespace {

bool IsBitmap(AVCodecID id) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB) != 0;
}

}  // namespace

SubtitleBurner::~SubtitleBurner() = default;

media::ResultOr<std::unique_ptr<SubtitleBurner>> SubtitleBurner::Open(const StreamLocation& where,
                                                                      const OutputFrame& frame, bool forcedOnly,
                                                                      const std::function<bool()>& stopped) {
    using Opened = media::ResultOr<std::unique_ptr<SubtitleBurner>>;
    // Even sizes are required because the overlay's chroma and the YV12 planes take one sample per
    // 2x2 block, and the area between the bars must not be empty.
    if (frame.size.width <= 0 || frame.size.height <= 0 || frame.size.width % 2 != 0 ||
        frame.size.height % 2 != 0 || frame.innerWidth() <= 0 || frame.innerHeight() <= 0)
        return Opened{media::Result::Failure(EINVAL, "the subtitles cannot be drawn on pictures of this size"), {}};
    media::ResultOr<SubtitleStream> stream = ReadSubtitleStream(where, stopped);
    if (!stream.ok()) return Opened{std::move(stream.result), {}};
    // The burner is made first so that the layer is opened on burner->stream_ rather than on the
    // local result it was moved from.
    std::unique_ptr<SubtitleBurner> burner(new SubtitleBurner(std::move(stream.value), frame));
    // The layer reads the stream where the burner keeps it.
    const auto keep = [&burner](auto opened) {
        burner->layer_ = std::move(opened.value);
        return std::move(opened.result);
    };
    media::Result made = IsBitmap(burner->stream_.codec->codec_id)
                             ? keep(BitmapLayer::Open(burner->stream_, frame, forcedOnly))
                             : keep(TextLayer::Open(burner->stream_, frame));
    // On failure the half-made burner is destroyed and only the layer's reason is returned.
    if (!made.ok()) return Opened{std::move(made), {}};
    return Opened{media::Result::Ok(), std::move(burner)};
}

// The result is either `picture` or the burner's own buffer, which the next Draw overwrites.
const uint8_t* SubtitleBurner::Draw(const uint8_t* picture, int64_t time) {
    layer_->Update(time, overlay_);
    if (overlay_.Empty()) return picture;
    const size_t bytes = overlay_.PictureBytes();
    // The whole YV12 picture is copied so the caller's picture is never written to.
    picture_.resize(bytes);
    std::memcpy(picture_.data(), picture, bytes);
    overlay_.BlendOnto(picture_.data());
    return picture_.data();
}

}  // namespace subtitles
