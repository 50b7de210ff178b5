/*
 * Reads one subtitle stream whole, apart from the pictures. The file is opened with `stopped`
 * wired into FFmpeg's interrupt callback, the stream is found (the first subtitle stream when no
 * index is given), and every other stream is discarded. For a stream of the input, the file's font
 * attachments are also kept. Packets are then read until the end, a stop, or too many read errors
 * in a row, each stored with its start and duration in ticks.
 */
#include "subtitles/subtitle_stream.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "media/input_context.h"
#include "media/ticks.h"
#include "subtitles/event_bounds.h"

namespace subtitles {

namespace {

// Read errors in a row after which the file counts as ended.
constexpr int kReadErrorLimit = 16;

// Bridges FFmpeg's interrupt callback to `stopped`: it answers 1 only when the function is set and
// says yes, so a blocked read returns AVERROR_EXIT.
struct Interrupt {
    const std::function<bool()>* stopped;
    static int Asked(void* self) {
        const auto* stop = static_cast<Interrupt*>(self)->stopped;
        return *stop && (*stop)() ? 1 : 0;
    }
};

// A font either by codec id, or by a "mimetype" tag that contains "font" anywhere in it.
bool IsFont(const AVStream& stream) {
    const AVCodecID id = stream.codecpar->codec_id;
    if (id == AV_CODEC_ID_TTF || id == AV_CODEC_ID_OTF) return true;
    const AVDictionaryEntry* mime = av_dict_get(stream.metadata, "mimetype", nullptr, 0);
    if (mime == nullptr || mime->value == nullptr) return false;
    const std::string type = mime->value;
    return type.find("font") != std::string::npos;
}

// An attachment with no data is skipped; one without a "filename" tag gets a generic name.
void KeepFont(const AVStream& stream, std::vector<AttachedFont>& fonts) {
    const AVCodecParameters& codec = *stream.codecpar;
    if (codec.extradata == nullptr || codec.extradata_size <= 0) return;
    AttachedFont font;
    const AVDictionaryEntry* name = av_dict_get(stream.metadata, "filename", nullptr, 0);
    font.name = name != nullptr && name->value != nullptr ? name->value : "attached font";
    font.bytes.assign(reinterpret_cast<const char*>(codec.extradata),
                      reinterpret_cast<const char*>(codec.extradata) + codec.extradata_size);
    fonts.push_back(std::move(font));
}

}  // namespace

media::ResultOr<SubtitleStream> ReadSubtitleStream(const StreamLocation& where,
                                                   const std::function<bool()>& stopped) {
    auto fail = [](std::string reason, int error = EINVAL) -> media::ResultOr<SubtitleStream> {
        return {media::Result::Failure(error, std::move(reason)), {}};
    };
    const bool file = where.streamIndex < 0;
    const char* notSubtitles = file ? "not a subtitle file" : "the subtitle stream cannot be read";
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) return fail("no memory for the subtitles", ENOMEM);
    // Declared before `input`, so it outlives every read the context can make.
    Interrupt interrupt{&stopped};
    raw->interrupt_callback.callback = &Interrupt::Asked;
    raw->interrupt_callback.opaque = &interrupt;
    media::InputContext input;
    if (input.Open(where.path, where.title, raw) < 0) return fail(notSubtitles);  // raw is freed
    // The stream information numbers the streams as the media source's
    // reading of the same file does (streams that appear as they are met).
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return fail(notSubtitles);
    input.ApplyTitleFacts();

    int index = where.streamIndex;
    // Only a subtitle file searches: the loop ends at the first subtitle stream, and with none
    // `index` stays negative and the check below fails.
    if (file) {
        for (unsigned i = 0; i < input->nb_streams && index < 0; ++i)
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) index = static_cast<int>(i);
    }
    if (index < 0 || static_cast<unsigned>(index) >= input->nb_streams ||
        input->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
        return fail(notSubtitles);

    SubtitleStream out;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream& stream = *input->streams[i];
        // Discarded streams yield no packets, so the read loop sees almost only the chosen one.
        stream.discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        if (!file && stream.codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT && IsFont(stream))
            KeepFont(stream, out.fonts);
    }
    const AVStream& chosen = *input->streams[index];
    // A copy, because the format context and its streams are freed when this function returns.
    out.codec.reset(avcodec_parameters_alloc());
    if (!out.codec || avcodec_parameters_copy(out.codec.get(), chosen.codecpar) < 0)
        return fail("no memory for the subtitles", ENOMEM);
    out.timeBase = chosen.time_base;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(chosen.codecpar->codec_id);
    const bool text = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;

    int errorsInARow = 0;
    // A stop is no failure: the packets read so far are returned as the stream.
    while (!(stopped && stopped())) {
        media::PacketPtr packet(av_packet_alloc());
        if (!packet) break;
        const int got = av_read_frame(input.get(), packet.get());
        if (got < 0) {
            // An error counts as the end also when the byte reader is at its end. AVERROR_EXIT is
            // the interrupt's answer. Any good read resets the count, so only 17 errors in a row
            // end the reading.
            const bool atEnd = got == AVERROR_EOF || (input->pb != nullptr && avio_feof(input->pb));
            if (atEnd || got == AVERROR_EXIT || ++errorsInARow > kReadErrorLimit) break;
            continue;
        }
        errorsInARow = 0;
        input.FixTimes(*packet);
        if (packet->stream_index != index || packet->size <= 0) continue;
        // The presentation time when known, else the decoding time.
        const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (when == AV_NOPTS_VALUE) continue;  // no time: it cannot be shown in its place
        // Text past what one event may show is not kept.
        if (text && static_cast<size_t>(packet->size) > kMostTextPacketBytes)
            av_shrink_packet(packet.get(), static_cast<int>(Utf8Cut(
                std::string_view(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size)),
                kMostTextPacketBytes)));
        SubtitlePacket kept;
        // With time base 1/1000 and pts 1500 this is 1.5 seconds in ticks, less the location's
        // offset.
        kept.start = av_rescale_q(when, out.timeBase, media::kTickBase) - where.offset;
        // A missing or zero duration stays 0, which readers take as "the file does not say".
        if (packet->duration > 0) kept.duration = av_rescale_q(packet->duration, out.timeBase, media::kTickBase);
        kept.packet = std::move(packet);
        out.packets.push_back(std::move(kept));
    }
    return {media::Result::Ok(), std::move(out)};
}

}  // namespace subtitles
