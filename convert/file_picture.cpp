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

std::optional<RgbPicture> DecodedCover(std::span<const uint8_t> bytes, int32_t codec, media::PictureSize box) {
    const AVCodec* decoder = avcodec_find_decoder(static_cast<AVCodecID>(codec));
    if (decoder == nullptr || decoder->type != AVMEDIA_TYPE_VIDEO || bytes.empty() || bytes.size() > INT32_MAX)
        return std::nullopt;
    const media::CodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context) return std::nullopt;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) return std::nullopt;
    const media::PacketPtr packet(av_packet_alloc());
    const media::FramePtr frame(av_frame_alloc());
    if (!packet || !frame || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return std::nullopt;
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    if (avcodec_send_packet(context.get(), packet.get()) < 0) return std::nullopt;
    avcodec_send_packet(context.get(), nullptr);  // the end: the picture comes out
    if (avcodec_receive_frame(context.get(), frame.get()) < 0) return std::nullopt;
    // A picture the decoder could only partly read is no cover.
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) return std::nullopt;
    const media::PictureSize size = {frame->width, frame->height};
    if (size.width <= 0 || size.height <= 0 || size.width > kMostCoverSide || size.height > kMostCoverSide)
        return std::nullopt;
    return Scale(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), size, FitWithin(size, box));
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
