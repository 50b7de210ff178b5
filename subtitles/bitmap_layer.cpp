#include "subtitles/bitmap_layer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "media/ticks.h"

namespace subtitles {

namespace {

constexpr int64_t kTicksPerMillisecond = media::kTicksPerSecond / 1000;
// Larger decoded subtitle pictures are taken for damage.
constexpr int32_t kMaxSide = 8192;

// A DVD subtitle packet that holds a whole picture (its size field says so)
// and gives none is damaged: the decoder drops it without a word.
bool WholeDvdPictureLost(AVCodecID id, const AVPacket& packet) {
    return id == AV_CODEC_ID_DVD_SUBTITLE && packet.size >= 4 && (packet.data[0] << 8 | packet.data[1]) == packet.size;
}

// Where a subtitle picture's span [at, at + length) of a canvas side lands
// in the output: the canvas covers the whole decoded picture (`whole`),
// whose first `cut` pixels were cut off and whose `kept` pixels fill the
// `inner` output pixels after `band`. A span that falls partly or wholly
// on what was cut off (subtitles in a letterbox bar) is moved inside.
struct Span {
    int32_t start = 0;
    int32_t length = 0;
};
Span Mapped(int32_t at, int32_t length, int32_t canvas, int32_t whole, int32_t cut, int32_t kept, int32_t inner,
            int32_t band) {
    const double scale = static_cast<double>(inner) / kept;
    const double toWhole = static_cast<double>(whole) / canvas;
    const auto place = [&](int32_t p) { return static_cast<int32_t>(std::lround((p * toWhole - cut) * scale)); };
    int32_t start = place(at);
    const int32_t size = std::min(place(at + length) - start, inner);
    start = std::clamp(start, 0, inner - size);
    return {band + start, size};
}

}  // namespace

media::ResultOr<std::unique_ptr<BitmapLayer>> BitmapLayer::Open(const SubtitleStream& stream,
                                                                const OutputFrame& frame, bool forcedOnly) {
    std::unique_ptr<BitmapLayer> layer(new BitmapLayer(stream, frame, forcedOnly));
    if (layer->OpenDecoder()) return {media::Result::Ok(), std::move(layer)};
    return {media::Result::Failure(EINVAL, "the subtitles cannot be decoded"), nullptr};
}

bool BitmapLayer::OpenDecoder() {
    decoder_.reset();
    const AVCodec* codec = avcodec_find_decoder(stream_.codec->codec_id);
    if (codec == nullptr) return false;
    media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream_.codec.get()) < 0) return false;
    decoder->pkt_timebase = stream_.timeBase;
    // Damage is told, not passed over: such packets are counted and left out.
    decoder->err_recognition |= AV_EF_EXPLODE;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;
    decoder_ = std::move(decoder);
    return true;
}

void BitmapLayer::Restart() {
    // A new decoder: the stream's decoders keep state from one packet to the next.
    OpenDecoder();
    nextPacket_ = 0;
    current_.reset();
    next_.reset();
    primed_ = false;
    shownSerial_ = -1;
}

std::optional<BitmapLayer::Event> BitmapLayer::DecodeNext() {
    while (decoder_ && nextPacket_ < stream_.packets.size()) {
        const SubtitlePacket& packet = stream_.packets[nextPacket_++];
        Event event;
        int got = 0;
        if (avcodec_decode_subtitle2(decoder_.get(), event.subtitle.Target(), &got, packet.packet.get()) < 0) {
            ++skipped_;  // damaged: left out
            continue;
        }
        if (got == 0) {
            if (WholeDvdPictureLost(stream_.codec->codec_id, *packet.packet)) ++skipped_;
            continue;
        }
        event.subtitle.Hold();
        const AVSubtitle& subtitle = event.subtitle.get();
        event.start = packet.start + int64_t{subtitle.start_display_time} * kTicksPerMillisecond;
        if (subtitle.end_display_time > subtitle.start_display_time && subtitle.end_display_time != UINT32_MAX)
            event.end = packet.start + int64_t{subtitle.end_display_time} * kTicksPerMillisecond;
        event.serial = ++serial_;
        return event;
    }
    return std::nullopt;
}

bool BitmapLayer::Update(int64_t time, Overlay& overlay) {
    if (!primed_) {
        next_ = DecodeNext();
        primed_ = true;
    }
    // Each subtitle takes the place of the one before.
    while (next_ && next_->start <= time) {
        current_ = std::move(next_);
        next_ = DecodeNext();
    }
    const Event* showing = nullptr;
    if (current_ && time >= current_->start && time < current_->end && (!next_ || time < next_->start))
        showing = &*current_;
    const int64_t serial = showing != nullptr ? showing->serial : 0;
    if (serial == shownSerial_) return false;
    shownSerial_ = serial;
    overlay.Clear();
    if (showing != nullptr) Draw(*showing, overlay);
    overlay.Finish();
    return true;
}

void BitmapLayer::Draw(const Event& event, Overlay& overlay) {
    // The subtitles' own picture size when the stream states one, else
    // that of the source picture they were made for.
    media::PictureSize canvas{decoder_->width, decoder_->height};
    if (canvas.width <= 0 || canvas.height <= 0) canvas = frame_.whole();
    if (canvas.width <= 0 || canvas.height <= 0) return;
    const AVSubtitle& subtitle = event.subtitle.get();
    for (unsigned r = 0; r < subtitle.num_rects; ++r) {
        const AVSubtitleRect& rect = *subtitle.rects[r];
        if (rect.type != SUBTITLE_BITMAP) continue;
        if (forcedOnly_ && (rect.flags & AV_SUBTITLE_FLAG_FORCED) == 0) continue;
        DrawRect(rect, canvas, overlay);
    }
}

void BitmapLayer::DrawRect(const AVSubtitleRect& rect, media::PictureSize canvas, Overlay& overlay) {
    if (rect.w <= 0 || rect.h <= 0 || rect.w > kMaxSide || rect.h > kMaxSide || rect.data[0] == nullptr ||
        rect.data[1] == nullptr || rect.linesize[0] < rect.w)
        return;
    // Palette colours (native 32-bit A, R, G, B) to premultiplied B, G, R, A.
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    const int32_t colours = std::clamp(rect.nb_colors, 0, 256);
    colours_.resize(static_cast<size_t>(rect.w) * static_cast<size_t>(rect.h) * 4);
    for (int32_t y = 0; y < rect.h; ++y) {
        const uint8_t* in = rect.data[0] + static_cast<ptrdiff_t>(y) * rect.linesize[0];
        uint8_t* out = colours_.data() + static_cast<ptrdiff_t>(y) * rect.w * 4;
        for (int32_t x = 0; x < rect.w; ++x, out += 4) {
            const uint32_t c = in[x] < colours ? palette[in[x]] : 0;
            const uint32_t a = c >> 24;
            out[0] = static_cast<uint8_t>(((c & 0xFF) * a + 127) / 255);
            out[1] = static_cast<uint8_t>((((c >> 8) & 0xFF) * a + 127) / 255);
            out[2] = static_cast<uint8_t>((((c >> 16) & 0xFF) * a + 127) / 255);
            out[3] = static_cast<uint8_t>(a);
        }
    }
    const int32_t innerWidth = frame_.innerWidth(), innerHeight = frame_.innerHeight();
    if (frame_.source.width <= 0 || frame_.source.height <= 0) return;
    const media::PictureSize whole = frame_.whole();
    const Span across = Mapped(rect.x, rect.w, canvas.width, whole.width, frame_.crop.left, frame_.source.width,
                               innerWidth, frame_.bands.left);
    const Span down = Mapped(rect.y, rect.h, canvas.height, whole.height, frame_.crop.top, frame_.source.height,
                             innerHeight, frame_.bands.top);
    const int32_t left = across.start, top = down.start, width = across.length, height = down.length;
    if (width <= 0 || height <= 0) return;
    if (width == rect.w && height == rect.h) {
        overlay.DrawPicture(colours_.data(), rect.w, rect.h, rect.w * 4, left, top);
        return;
    }
    media::SwsPtr scaler(sws_getContext(rect.w, rect.h, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_BGRA,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) return;
    // The scaler may write a little past the end of each row.
    const int32_t pitch = (width * 4 + 63) & ~63;
    scaled_.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height) + 64, 0);
    const uint8_t* const from[4] = {colours_.data(), nullptr, nullptr, nullptr};
    const int fromPitch[4] = {rect.w * 4, 0, 0, 0};
    uint8_t* const to[4] = {scaled_.data(), nullptr, nullptr, nullptr};
    const int toPitch[4] = {pitch, 0, 0, 0};
    sws_scale(scaler.get(), from, fromPitch, 0, rect.h, to, toPitch);
    overlay.DrawPicture(scaled_.data(), width, height, pitch, left, top);
}

}  // namespace subtitles
