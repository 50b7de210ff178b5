#include "convert/file_picture.h"

#include <algorithm>
#include <cstring>

#include "media/av_handles.h"

namespace engine {

namespace {

// Scales one picture into a new RGB picture of `target`.
std::optional<RgbPicture> Scale(const uint8_t* const planes[4], const int pitches[4], AVPixelFormat format,
                                media::PictureSize size, media::PictureSize target) {
    if (size.width <= 0 || size.height <= 0 || target.width <= 0 || target.height <= 0) return std::nullopt;
    const media::SwsPtr scaler(sws_getContext(size.width, size.height, format, target.width, target.height,
                                              AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) return std::nullopt;
    RgbPicture out;
    out.size = target;
    // The scaler may write a little past the end of a row: the rows are
    // made in a wider buffer and copied out.
    const int pitch = (target.width * 3 + 63) & ~63;
    std::vector<uint8_t> scaled(static_cast<size_t>(pitch) * static_cast<size_t>(target.height) + 64);
    uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
    const int dstPitches[4] = {pitch, 0, 0, 0};
    if (sws_scale(scaler.get(), planes, pitches, 0, size.height, dst, dstPitches) != target.height)
        return std::nullopt;
    const size_t row = static_cast<size_t>(target.width) * 3;
    out.rgb.resize(row * static_cast<size_t>(target.height));
    for (int32_t r = 0; r < target.height; ++r)
        std::memcpy(out.rgb.data() + row * static_cast<size_t>(r), scaled.data() + static_cast<size_t>(pitch) * static_cast<size_t>(r), row);
    return out;
}

}  // namespace

media::PictureSize FitWithin(media::PictureSize picture, media::PictureSize box) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    if (picture.width <= box.width && picture.height <= box.height) return picture;
    // The side that meets the box first decides.
    if (int64_t{picture.width} * box.height >= int64_t{picture.height} * box.width)
        return {box.width, std::max<int32_t>(1, static_cast<int32_t>(int64_t{picture.height} * box.width / picture.width))};
    return {std::max<int32_t>(1, static_cast<int32_t>(int64_t{picture.width} * box.height / picture.height)), box.height};
}

std::optional<RgbPicture> ScaledRgb(const uint8_t* picture, media::PictureLayout layout, media::PictureSize size,
                                    media::PictureSize target) {
    if (picture == nullptr) return std::nullopt;
    const uint8_t* planes[4] = {picture, nullptr, nullptr, nullptr};
    int pitches[4] = {static_cast<int>(media::RowBytes(layout, size.width)), 0, 0, 0};
    AVPixelFormat format = AV_PIX_FMT_NONE;
    switch (layout) {
        case media::PictureLayout::Yv12: {
            // Y, then V, then U: the scaler takes Y, U, V.
            const size_t luma = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
            const uint8_t* v = picture + luma;
            planes[1] = v + luma / 4;
            planes[2] = v;
            pitches[1] = pitches[2] = size.width / 2;
            format = AV_PIX_FMT_YUV420P;
            break;
        }
        case media::PictureLayout::Yuy2: format = AV_PIX_FMT_YUYV422; break;
        case media::PictureLayout::Rgb32: format = AV_PIX_FMT_BGR0; break;
        case media::PictureLayout::Rgb24: format = AV_PIX_FMT_BGR24; break;
    }
    return Scale(planes, pitches, format, size, target);
}

namespace {

// Opens `codec`'s decoder on one thread, at `lowres` (a reduction of 2 to
// that power a side), with the picture buffers from `getBuffer` (none:
// the library's own).
media::CodecContextPtr OpenPictureDecoder(const AVCodec& codec, int lowres,
                                          int (*getBuffer)(AVCodecContext*, AVFrame*, int)) {
    media::CodecContextPtr context(avcodec_alloc_context3(&codec));
    if (!context) return nullptr;
    context->thread_count = 1;
    context->lowres = lowres;
    if (getBuffer != nullptr) context->get_buffer2 = getBuffer;
    if (avcodec_open2(context.get(), &codec, nullptr) < 0) return nullptr;
    return context;
}

// Hands `bytes` to the decoder as one picture and takes it out.
bool DecodeOne(AVCodecContext& context, std::span<const uint8_t> bytes, AVFrame& frame) {
    const media::PacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return false;
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    if (avcodec_send_packet(&context, packet.get()) < 0) return false;
    avcodec_send_packet(&context, nullptr);  // the end: the picture comes out
    return avcodec_receive_frame(&context, &frame) >= 0;
}

// The buffer of the picture refused: by then the decoder has read the
// picture's size from its headers, and nothing large is held yet.
int RefuseBuffer(AVCodecContext*, AVFrame*, int) { return AVERROR(ENOMEM); }

// The picture's own size, as its headers give it; zero when they cannot
// be read.
media::PictureSize CoverSize(const AVCodec& codec, std::span<const uint8_t> bytes) {
    const media::CodecContextPtr context = OpenPictureDecoder(codec, 0, &RefuseBuffer);
    const media::FramePtr frame(av_frame_alloc());
    if (!context || !frame) return {};
    DecodeOne(*context, bytes, *frame);
    return {context->coded_width, context->coded_height};
}

// The largest reduction (at most `most`) that leaves the picture at least
// `target` on both sides.
int ReductionFor(media::PictureSize size, media::PictureSize target, int most) {
    int lowres = 0;
    while (lowres < most && ((size.width + (2 << lowres) - 1) >> (lowres + 1)) >= target.width &&
           ((size.height + (2 << lowres) - 1) >> (lowres + 1)) >= target.height)
        ++lowres;
    return lowres;
}

std::string SizeText(media::PictureSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

Cover DecodedCover(std::span<const uint8_t> bytes, int32_t codec, media::PictureSize box) {
    Cover cover;
    const AVCodec* decoder = avcodec_find_decoder(static_cast<AVCodecID>(codec));
    if (decoder == nullptr || decoder->type != AVMEDIA_TYPE_VIDEO || bytes.empty() || bytes.size() > INT32_MAX)
        return cover;
    cover.size = CoverSize(*decoder, bytes);
    if (cover.size.width <= 0 || cover.size.height <= 0) return cover;
    if (int64_t{cover.size.width} * cover.size.height > kMostCoverPixels) {
        cover.note = "without the cover picture: " + SizeText(cover.size) + " is over the limit of " +
                     SizeText(kLargestCover) + " pixels";
        return cover;
    }
    const media::PictureSize target = FitWithin(cover.size, box);
    const media::CodecContextPtr context =
        OpenPictureDecoder(*decoder, ReductionFor(cover.size, target, decoder->max_lowres), nullptr);
    const media::FramePtr frame(av_frame_alloc());
    if (!context || !frame || !DecodeOne(*context, bytes, *frame)) return cover;
    // A picture the decoder could only partly read is no cover.
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) return cover;
    cover.decodedSize = {frame->width, frame->height};
    if (cover.decodedSize.width <= 0 || cover.decodedSize.height <= 0) return cover;
    cover.picture =
        Scale(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), cover.decodedSize, target);
    return cover;
}

RgbPicture Framed(const RgbPicture& picture, media::PictureSize size) {
    RgbPicture out;
    out.size = size;
    out.rgb.assign(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3, 0);
    const int32_t width = std::min(picture.size.width, size.width);
    const int32_t height = std::min(picture.size.height, size.height);
    const int32_t left = (size.width - width) / 2;
    const int32_t top = (size.height - height) / 2;
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(out.rgb.data() + (static_cast<size_t>(top + r) * static_cast<size_t>(size.width) + static_cast<size_t>(left)) * 3,
                    picture.rgb.data() + static_cast<size_t>(r) * static_cast<size_t>(picture.size.width) * 3,
                    static_cast<size_t>(width) * 3);
    return out;
}

}  // namespace engine
