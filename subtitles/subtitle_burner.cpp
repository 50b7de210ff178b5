#include "subtitles/subtitle_burner.h"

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

std::unique_ptr<SubtitleBurner> SubtitleBurner::Open(const StreamLocation& where, const OutputFrame& frame,
                                                     bool forcedOnly, const std::function<bool()>& stopped,
                                                     std::string* failure) {
    if (frame.size.width <= 0 || frame.size.height <= 0 || frame.size.width % 2 != 0 ||
        frame.size.height % 2 != 0 || frame.innerWidth() <= 0 || frame.innerHeight() <= 0) {
        if (failure != nullptr) *failure = "the subtitles cannot be drawn on pictures of this size";
        return nullptr;
    }
    std::optional<SubtitleStream> stream = ReadSubtitleStream(where, stopped, failure);
    if (!stream) return nullptr;
    std::unique_ptr<SubtitleBurner> burner(new SubtitleBurner(std::move(*stream), frame));
    // The layer reads the stream where the burner keeps it.
    if (IsBitmap(burner->stream_.codec->codec_id))
        burner->layer_ = BitmapLayer::Open(burner->stream_, frame, forcedOnly, failure);
    else
        burner->layer_ = TextLayer::Open(burner->stream_, frame, failure);
    if (!burner->layer_) return nullptr;
    return burner;
}

const uint8_t* SubtitleBurner::Draw(const uint8_t* picture, int64_t time) {
    layer_->Update(time, overlay_);
    if (overlay_.Empty()) return picture;
    const size_t bytes = overlay_.PictureBytes();
    picture_.resize(bytes);
    std::memcpy(picture_.data(), picture, bytes);
    overlay_.BlendOnto(picture_.data());
    return picture_.data();
}

}  // namespace subtitles
