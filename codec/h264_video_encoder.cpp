/*
 * Open checks the job, fills the x264 parameter record, opens the library encoder, and copies its
 * sequence and picture parameter sets into header_ in start-code form. It also allocates the one
 * YV12 picture that every Encode call refills. Encode converts each input into that picture,
 * numbers it with a running pts and copies the library's units, length prefixes kept, into the
 * caller's buffer. A null input drains the frames the library still holds. Close frees both
 * library objects and clears the header and pts count, and Open calls it first, so an encoder can
 * be reopened.
 */
#include "codec/h264_video_encoder.h"

#include <cerrno>
#include <cstring>

#include "codec/picture_colour.h"
#include "codec/stats_file.h"

namespace codec {
namespace {

constexpr int kUnitTypeSps = 7;
constexpr int kUnitTypePps = 8;
// The library's units start with their length in 4 bytes.
constexpr size_t kPrefixBytes = 4;

}  // namespace

void H264VideoEncoder::EncoderDeleter::operator()(x264_t* encoder) const {
    x264_encoder_close(encoder);
}

void H264VideoEncoder::PictureDeleter::operator()(x264_picture_t* picture) const {
    x264_picture_clean(picture);
    // The record was made with new in Open, so after the library frees its planes the record
    // itself is deleted.
    delete picture;
}

H264VideoEncoder::H264VideoEncoder() = default;

H264VideoEncoder::~H264VideoEncoder() { Close(); }

void H264VideoEncoder::Close() {
    encoder_.reset();
    picture_.reset();
    header_ = {};
    nextPts_ = 0;
}

media::Result H264VideoEncoder::Open(settings::VideoJobParams params) {
    Close();
    // The same refusal serves a failed open and a failed header request, which both mean the
    // library would not take these settings.
    const media::Result refused = media::Result::Failure(EINVAL, "the H.264 library refuses these settings");
    if (params.width <= 0 || params.height <= 0 || params.width % 2 != 0 ||
        params.height % 2 != 0 || params.width > 8192 || params.height > 8192 ||
        params.frameRateNum <= 0 || params.frameRateDen <= 0 || params.bitrateKbps < 0 ||
        params.inputFormat < media::PictureLayout::Yv12 || params.inputFormat > media::PictureLayout::Rgb24)
        return media::Result::Failure(EINVAL, "settings out of the encoder's range");
    x264_param_default(&param_);
    SetFixedH264Settings(param_);
    // The statistics path is stored in the member first so that the pointer handed to the
    // parameter record stays valid while the encoder runs.
    statsFile_ = params.statsFile;
    if (media::Result usable = StatsFileUsable(statsFile_, params.passMode); !usable.ok()) return usable;
    SetJobH264Settings(param_, params, statsFile_.data());

    encoder_.reset(x264_encoder_open(&param_));
    if (!encoder_) return refused;

    x264_nal_t* units = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder_.get(), &units, &count) < 0) {
        Close();
        return refused;
    }
    for (int i = 0; i < count; ++i) {
        const x264_nal_t& unit = units[i];
        if (unit.i_type != kUnitTypeSps && unit.i_type != kUnitTypePps) continue;
        // A unit no longer than its length prefix has no payload to keep.
        if (unit.i_payload <= static_cast<int>(kPrefixBytes)) continue;
        // A start code takes the place of the 4-byte length prefix: a 24-byte unit (4 prefix plus
        // 20 payload) adds 00 00 00 01 and its 20 payload bytes.
        header_.insert(header_.end(), {0x00, 0x00, 0x00, 0x01});
        header_.insert(header_.end(), unit.p_payload + kPrefixBytes,
                       unit.p_payload + unit.i_payload);
    }

    picture_.reset(new x264_picture_t{});
    if (x264_picture_alloc(picture_.get(), X264_CSP_YV12, params.width, params.height) != 0) {
        // Nothing was allocated; cleaning the zeroed record is harmless.
        Close();
        return media::Result::SystemFailure(ENOMEM);
    }
    inputFormat_ = params.inputFormat;
    width_ = params.width;
    height_ = params.height;
    return media::Result::Ok();
}

int32_t H264VideoEncoder::Encode(const uint8_t* input, size_t inputBytes, uint8_t* output,
                                 size_t outputCapacity, bool* keyFrame) {
    if (keyFrame) *keyFrame = false;
    if (!encoder_ || output == nullptr) return -1;
    x264_picture_t* picture = nullptr;
    if (input != nullptr) {
        if (inputBytes < static_cast<size_t>(media::PictureBytes(inputFormat_, width_, height_))) return -1;
        // Planes 1 and 2 of a YV12 picture are V and U.
        x264_image_t& image = picture_->img;
        ConvertToYv12(inputFormat_, input, static_cast<int32_t>(media::RowBytes(inputFormat_, width_)), width_,
                      height_,
                      {image.plane[0], image.plane[1], image.plane[2], image.i_stride[0],
                       image.i_stride[1]});
        picture_->i_type = X264_TYPE_AUTO;
        picture_->i_qpplus1 = X264_QP_AUTO;
        // Since SetJobH264Settings sets the time base to one frame, pts simply counts pictures
        // from 0 after Open.
        picture_->i_pts = nextPts_++;
        picture = picture_.get();
    }

    // The library copies the picture in; with frame threads it hands out
    // each frame some pictures later, and without a picture it finishes the
    // frames it still holds, one a call.
    x264_nal_t* units = nullptr;
    int count = 0;
    x264_picture_t encoded;
    // With a picture, exactly one call is made even if nothing comes out yet (the result is then 0
    // bytes); without one, calls repeat until a frame appears or none remain delayed.
    do {
        if (picture == nullptr && x264_encoder_delayed_frames(encoder_.get()) == 0) return 0;
        if (x264_encoder_encode(encoder_.get(), &units, &count, picture, &encoded) < 0) return -1;
    } while (picture == nullptr && count == 0);

    size_t written = 0;
    bool key = false;
    for (int i = 0; i < count; ++i) {
        const x264_nal_t& unit = units[i];
        // Disposable units (the library's own notes) and the parameter sets
        // it repeats before key frames stay out of the sample.
        if (unit.i_ref_idc == NAL_PRIORITY_DISPOSABLE) continue;
        if (unit.i_type == kUnitTypeSps || unit.i_type == kUnitTypePps) continue;
        const size_t bytes = static_cast<size_t>(unit.i_payload);
        // A frame that does not fit is dropped whole.
        if (written + bytes > outputCapacity) return -1;
        std::memcpy(output + written, unit.p_payload, bytes);
        written += bytes;
        // Any unit of the highest priority marks the frame as a key frame.
        if (unit.i_ref_idc == NAL_PRIORITY_HIGHEST) key = true;
    }
    if (keyFrame) *keyFrame = key && written > 0;
    return static_cast<int32_t>(written);
}

int32_t H264VideoEncoder::GetDecoderConfig(const uint8_t** config) {
    if (config == nullptr) return 0;
    *config = header_.empty() ? nullptr : header_.data();
    return static_cast<int32_t>(header_.size());
}

}  // namespace codec
