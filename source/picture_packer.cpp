/*
 * Lays a decoded AVFrame out in the tight byte layout of its subtype: YV12 planes Y, V, U with no
 * row gaps, packed 4:2:2, or 32-bit BGRA. ChooseSubtype picks the subtype from the decoder's
 * format and the picture size, and Init fixes the subtype, size and duration that PictureBytes and
 * Pack then rely on. Pack copies straight from the frame when its layout and size already match.
 * Otherwise it first passes the frame through a cached libswscale context into the scaled_ frame.
 */
#include "source/picture_packer.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace source {

namespace {

// The libavutil format each subtype is produced in; AV_PIX_FMT_NONE marks a subtype Init refuses.
AVPixelFormat LibraryFormatOf(SubType subtype) {
    switch (subtype) {
        case SubType::kYV12: return AV_PIX_FMT_YUV420P;
        case SubType::kYUYV: return AV_PIX_FMT_YUYV422;
        case SubType::kRGB32: return AV_PIX_FMT_BGRA;
        default: return AV_PIX_FMT_NONE;
    }
}

// Whether a decoded format can be copied without conversion; BGR0 counts as kRGB32 because it
// differs from BGRA only in its unused fourth byte.
bool SameLayout(AVPixelFormat decoded, SubType subtype) {
    switch (subtype) {
        case SubType::kYV12: return decoded == AV_PIX_FMT_YUV420P;
        case SubType::kYUYV: return decoded == AV_PIX_FMT_YUYV422;
        case SubType::kRGB32: return decoded == AV_PIX_FMT_BGRA || decoded == AV_PIX_FMT_BGR0;
        default: return false;
    }
}

}  // namespace

SubType PicturePacker::ChooseSubtype(int pixelFormat, int width, int height) {
    // Odd width or height forces kRGB32 whatever the decoder gives: 721×480 YUV420P becomes
    // kRGB32.
    if ((width & 1) != 0 || (height & 1) != 0) return SubType::kRGB32;
    switch (pixelFormat) {
        case AV_PIX_FMT_YUYV422: return SubType::kYUYV;
        case AV_PIX_FMT_BGRA:
        case AV_PIX_FMT_BGR0: return SubType::kRGB32;
        default: return SubType::kYV12;
    }
}

bool PicturePacker::Init(SubType subtype, int width, int height, int64_t frameDuration) {
    if (LibraryFormatOf(subtype) == AV_PIX_FMT_NONE || width <= 0 || height <= 0) return false;
    // Only kRGB32 takes odd sizes, matching ChooseSubtype.
    if (subtype != SubType::kRGB32 && ((width & 1) != 0 || (height & 1) != 0)) return false;
    // av_image_check_size rejects sizes whose planes would overflow, so the byte products in
    // PictureBytes and Pack stay in range.
    if (av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0, nullptr) < 0)
        return false;
    subtype_ = subtype;
    width_ = width;
    height_ = height;
    frameDuration_ = frameDuration;
    return true;
}

size_t PicturePacker::PictureBytes() const {
    return static_cast<size_t>(media::PictureBytes(PictureLayoutOf(subtype_), width_, height_));
}

bool PicturePacker::Shareable(const AVFrame& frame) const {
    // Only planar 4:2:0 travels as planes; the other layouts are one block.
    return subtype_ == SubType::kYV12 && frame.format == AV_PIX_FMT_YUV420P && frame.width == width_ &&
           frame.height == height_ && frame.buf[0] != nullptr && frame.linesize[0] >= width_ &&
           frame.linesize[1] >= width_ / 2 && frame.linesize[2] == frame.linesize[1];
}

bool PicturePacker::Pack(const AVFrame& frame, std::vector<uint8_t>* out) {
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0) return false;
    // Sized for the announced picture, not the frame's own size; a frame of another size is scaled
    // to it below.
    out->resize(PictureBytes());
    uint8_t* base = out->data();
    uint8_t* planes[4] = {base, nullptr, nullptr, nullptr};
    int pitches[4] = {0, 0, 0, 0};
    const int chromaWidth = width_ / 2;
    // For 640×480, lumaBytes is 307200 and chromaBytes 320×240 = 76800, so V starts at 307200, U
    // at 384000, and the picture ends at 460800.
    const size_t lumaBytes = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * static_cast<size_t>(height_ / 2);
    switch (subtype_) {
        case SubType::kYV12:
            // The library's planar 4:2:0 order is Y, U, V; ours is Y, V, U.
            planes[1] = base + lumaBytes + chromaBytes;  // U last
            planes[2] = base + lumaBytes;                // V second
            pitches[0] = width_;
            pitches[1] = pitches[2] = chromaWidth;
            break;
        case SubType::kYUYV: pitches[0] = width_ * 2; break;
        case SubType::kRGB32: pitches[0] = width_ * 4; break;
        default: return false;
    }

    const auto decoded = static_cast<AVPixelFormat>(frame.format);
    const AVPixelFormat target = LibraryFormatOf(subtype_);
    const AVFrame* source = &frame;
    // A frame in the target layout and size is copied from its own planes; any other goes through
    // the scaler first.
    if (!SameLayout(decoded, subtype_) || frame.width != width_ || frame.height != height_) {
        // The release/reset pair hands the context to sws_getCachedContext, which returns it again
        // when the parameters match or a new one otherwise.
        sws_.reset(sws_getCachedContext(sws_.release(), frame.width, frame.height, decoded, width_,
                                        height_, target, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!sws_) return false;
        // scaled_ is allocated once at the size and format Init fixed, so later frames reuse its
        // buffer.
        if (!scaled_) {
            scaled_.reset(av_frame_alloc());
            if (!scaled_) return false;
            scaled_->format = target;
            scaled_->width = width_;
            scaled_->height = height_;
            if (av_frame_get_buffer(scaled_.get(), 0) < 0) {
                scaled_.reset();
                return false;
            }
        }
        if (sws_scale(sws_.get(), frame.data, frame.linesize, 0, frame.height, scaled_->data,
                      scaled_->linesize) <= 0)
            return false;
        source = scaled_.get();
    }
    const uint8_t* src[4] = {source->data[0], source->data[1], source->data[2], source->data[3]};
    int srcPitches[4] = {source->linesize[0], source->linesize[1], source->linesize[2], source->linesize[3]};
    // Copies row by row from padded linesizes into the tight pitches; for kYV12 the swapped plane
    // pointers put V before U.
    av_image_copy(planes, pitches, src, srcPitches, target, width_, height_);
    return true;
}

}  // namespace source
