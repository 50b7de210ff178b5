#include "subtitles/text_layer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "media/ticks.h"
#include "subtitles/event_bounds.h"

namespace subtitles {

namespace {

constexpr int64_t kTicksPerMillisecond = media::kTicksPerSecond / 1000;
// How long an event whose end nothing tells stays, at most.
constexpr int64_t kUntoldDurationMs = 5000;
// What libass keeps of the glyphs and pictures it drew, for the pictures
// after: enough for a film's lines (a few hundred glyphs, a few megabytes
// of pictures at a player's size), and well inside the memory one
// conversion plans with.
constexpr int kCachedGlyphs = 2000;
constexpr int kCachedBitmapMegabytes = 16;

int64_t Milliseconds(int64_t ticks) {
    // Rounded down, also before zero: a picture at t shows what starts at or before t.
    return ticks >= 0 ? ticks / kTicksPerMillisecond : -((-ticks + kTicksPerMillisecond - 1) / kTicksPerMillisecond);
}

void Quiet(int, const char*, va_list, void*) {}

bool HasOwnStyles(AVCodecID id) { return id == AV_CODEC_ID_ASS || id == AV_CODEC_ID_SSA; }

// How long the event of packet `i` lasts, in milliseconds: as the file says,
// else as its decoded subtitle says, else until the next packet.
int64_t DurationMs(const SubtitleStream& stream, size_t i, const AVSubtitle& decoded) {
    const SubtitlePacket& packet = stream.packets[i];
    if (packet.duration > 0) return std::max<int64_t>(1, Milliseconds(packet.duration));
    if (decoded.end_display_time > decoded.start_display_time && decoded.end_display_time != UINT32_MAX)
        return decoded.end_display_time - decoded.start_display_time;
    if (i + 1 < stream.packets.size())
        return std::clamp<int64_t>(Milliseconds(stream.packets[i + 1].start - packet.start), 1, kUntoldDurationMs);
    return kUntoldDurationMs;
}

}  // namespace

std::string PlainTextHeader(const OutputFrame& frame) {
    // Script pixels are output pixels of the picture between the bars, with
    // its shape on the player's screen.
    const int32_t height = std::max(frame.innerHeight(), 1);
    const auto width = static_cast<int32_t>(std::lround(frame.innerWidth() * frame.pixelAspect));
    // A line a fifteenth of the screen's height, and never so small that a
    // 320 x 240 screen blurs it.
    const int32_t size = std::max<int32_t>(16, static_cast<int32_t>(std::lround(frame.size.height / 15.0)));
    const int32_t outline = std::max<int32_t>(2, size / 9);
    const int32_t margin = size / 2;
    const std::string n = std::to_string(size), o = std::to_string(outline), m = std::to_string(margin);
    return "[Script Info]\n"
           "ScriptType: v4.00+\n"
           "PlayResX: " + std::to_string(std::max(width, 1)) + "\n"
           "PlayResY: " + std::to_string(height) + "\n"
           "ScaledBorderAndShadow: yes\n"
           "WrapStyle: 0\n"
           "\n"
           "[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
           "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
           "Alignment, MarginL, MarginR, MarginV, Encoding\n"
           "Style: Default,sans-serif," + n + ",&H00FFFFFF,&H000000FF,&H00000000,&H80000000,"
           "-1,0,0,0,100,100,0,0,1," + o + ",0,2," + m + "," + m + "," + m + ",1\n"
           "\n"
           "[Events]\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
}

media::ResultOr<std::unique_ptr<TextLayer>> TextLayer::Open(const SubtitleStream& stream,
                                                            const OutputFrame& frame) {
    using Opened = media::ResultOr<std::unique_ptr<TextLayer>>;
    auto fail = [](std::string reason, int error = EINVAL) {
        return Opened{media::Result::Failure(error, std::move(reason)), {}};
    };
    const AVCodec* codec = avcodec_find_decoder(stream.codec->codec_id);
    if (codec == nullptr) return fail("no decoder for these subtitles");
    media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codec.get()) < 0)
        return fail("the subtitles cannot be decoded");
    decoder->pkt_timebase = stream.timeBase;
    decoder->err_recognition |= AV_EF_EXPLODE;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return fail("the subtitles cannot be decoded");

    std::unique_ptr<TextLayer> layer(new TextLayer);
    layer->library_.reset(ass_library_init());
    if (!layer->library_) return fail("the subtitle renderer cannot be started", EIO);
    ASS_Library* library = layer->library_.get();
    ass_set_message_cb(library, Quiet, nullptr);
    ass_set_extract_fonts(library, 1);
    for (const AttachedFont& font : stream.fonts)
        ass_add_font(library, font.name.c_str(), font.bytes.data(), static_cast<int>(font.bytes.size()));

    layer->renderer_.reset(ass_renderer_init(library));
    if (!layer->renderer_) return fail("the subtitle renderer cannot be started", EIO);
    ASS_Renderer* renderer = layer->renderer_.get();
    ass_set_frame_size(renderer, frame.size.width, frame.size.height);
    ass_set_storage_size(renderer, frame.source.width, frame.source.height);
    ass_set_margins(renderer, frame.bands.top, frame.bands.bottom, frame.bands.left, frame.bands.right);
    ass_set_use_margins(renderer, 0);
    const bool ownStyles = HasOwnStyles(stream.codec->codec_id) && decoder->subtitle_header_size > 0;
    // Plain text is shaped for the player's screen; styled subtitles keep
    // the shape their author saw on the source picture.
    if (!ownStyles && frame.pixelAspect > 0) ass_set_pixel_aspect(renderer, 1.0 / frame.pixelAspect);
    ass_set_fonts(renderer, nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    ass_set_cache_limits(renderer, kCachedGlyphs, kCachedBitmapMegabytes);

    layer->track_.reset(ass_new_track(library));
    if (!layer->track_) return fail("the subtitle renderer cannot be started", EIO);
    std::string header = ownStyles ? std::string(reinterpret_cast<const char*>(decoder->subtitle_header),
                                                 static_cast<size_t>(decoder->subtitle_header_size))
                                   : PlainTextHeader(frame);
    ass_process_codec_private(layer->track_.get(), header.data(), static_cast<int>(header.size()));

    // Every event within the bounds on its cost, then only so many at once.
    const ScriptSize script = ScriptSizeOf(layer->track_->PlayResX, layer->track_->PlayResY);
    const ASS_Track& track = *layer->track_;
    const auto styleSize = [&track](std::string_view name) {
        while (!name.empty() && name.front() == '*') name.remove_prefix(1);
        int found = track.default_style;
        for (int s = track.n_styles - 1; s >= 0; --s)
            if (name == track.styles[s].Name) {
                found = s;
                break;
            }
        if (found < 0 || found >= track.n_styles) return TextSize{};
        const ASS_Style& style = track.styles[found];
        return TextSize{style.FontSize, style.ScaleX, style.ScaleY};
    };
    std::vector<EventSpan> spans;
    std::vector<std::string> lines;
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        DecodedSubtitle decoded;
        int got = 0;
        // A packet the decoder refuses (damaged, or not valid text) is left out.
        if (avcodec_decode_subtitle2(decoder.get(), decoded.Target(), &got, stream.packets[i].packet.get()) < 0) {
            ++layer->skipped_;
            continue;
        }
        if (got == 0) continue;
        decoded.Hold();
        const AVSubtitle& subtitle = decoded.get();
        const int64_t start = Milliseconds(stream.packets[i].start) + subtitle.start_display_time;
        const int64_t duration = DurationMs(stream, i, subtitle);
        for (unsigned r = 0; r < subtitle.num_rects; ++r) {
            const AVSubtitleRect& rect = *subtitle.rects[r];
            if (rect.type != SUBTITLE_ASS || rect.ass == nullptr) continue;
            spans.push_back({start, duration});
            lines.push_back(BoundedEventLine(rect.ass, script, styleSize));
        }
    }
    const std::vector<bool> kept = KeptAtOnce(spans, kMostEventsAtOnce);
    for (size_t e = 0; e < lines.size(); ++e) {
        if (!kept[e]) {
            ++layer->leftOut_;
            continue;
        }
        ass_process_chunk(layer->track_.get(), lines[e].data(), static_cast<int>(lines[e].size()), spans[e].start,
                          spans[e].duration);
    }
    // The styles last: the track takes no more events once they are changed.
    for (int s = 0; s < layer->track_->n_styles; ++s) BoundStyle(layer->track_->styles[s], script);
    if (lines.empty() && layer->skipped_ > 0) return fail("the subtitles hold no text that can be read");
    return Opened{media::Result::Ok(), std::move(layer)};
}

bool TextLayer::Update(int64_t time, Overlay& overlay) {
    int change = 0;
    const ASS_Image* images = ass_render_frame(renderer_.get(), track_.get(), Milliseconds(time), &change);
    if (drawn_ && change == 0) return false;
    drawn_ = true;
    overlay.Clear();
    for (const ASS_Image* image = images; image != nullptr; image = image->next)
        overlay.DrawMask(image->bitmap, image->w, image->h, image->stride, image->dst_x, image->dst_y, image->color);
    overlay.Finish();
    return true;
}

}  // namespace subtitles
