// Media types as the source reports them and the renderer negotiates them:
// typed records carrying what the consumers read of a picture or sound
// format (layout, size and row order, frame duration, picture aspect; PCM
// wave format).
#pragma once

#include <cstdint>
#include <variant>

#include "media/picture_layout.h"

namespace source {

enum class MajorType : int32_t { kNone, kVideo, kAudio };

enum class SubType : int32_t {
    kNone,
    kYV12,       // planar 4:2:0, planes Y, V, U
    kYUYV,       // packed 4:2:2, Y0 U Y1 V (the packed layout the renderer takes)
    kYUY2,       // same bytes under the other packed 4:2:2 name (refused)
    kRGB32,      // B, G, R, X per pixel
    kRGB24,      // B, G, R per pixel (refused)
    kPCM,        // integer PCM sound
    kIEEEFloat,  // 32-bit floating-point sound
    kOther,
};

enum class FormatType : int32_t {
    kNone,
    kVideoInfo,    // first-generation picture header
    kVideoInfo2,   // second-generation picture header: also the picture aspect
    kMPEGVideo,
    kMPEG2Video,
    kWaveFormatEx,
};

// What a picture header tells.
struct VideoInfoHeader {
    int64_t avgTimePerFrame = 0;  // 100-ns ticks; 0 = unknown
    int32_t width = 0;
    // Picture height; negative when the rows are stored in the order
    // opposite to the layout's usual one (RGB is usually bottom-up).
    int32_t height = 0;
    // Second-generation headers only: the shape of the whole picture.
    uint32_t pictAspectRatioX = 0;
    uint32_t pictAspectRatioY = 0;

    bool operator==(const VideoInfoHeader&) const = default;
};

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatIeeeFloat = 3;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// What a wave format header tells of interleaved sound samples.
struct WaveFormat {
    // kWaveFormatPcm, kWaveFormatIeeeFloat, or kWaveFormatExtensible for
    // more than two channels or more than 16 bits.
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;      // bytes of one sample frame, all channels
    uint16_t bitsPerSample = 0;   // container bits of one sample
    // Extensible only:
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 0;
    // The samples are 32-bit floats in [-1, 1] (tag kWaveFormatIeeeFloat,
    // or the extensible format's float kind); otherwise integers.
    bool floatSamples = false;

    bool operator==(const WaveFormat&) const = default;
};

struct MediaType {
    MajorType majortype = MajorType::kNone;
    SubType subtype = SubType::kNone;
    FormatType formattype = FormatType::kNone;
    // The format block; monostate is an empty block.
    std::variant<std::monostate, VideoInfoHeader, WaveFormat> format;

    const VideoInfoHeader* video() const { return std::get_if<VideoInfoHeader>(&format); }
    const WaveFormat* wave() const { return std::get_if<WaveFormat>(&format); }
    bool hasFormat() const { return !std::holds_alternative<std::monostate>(format); }

    bool operator==(const MediaType&) const = default;
};

// The layout of a picture subtype's bytes.
constexpr media::PictureLayout PictureLayoutOf(SubType subtype) {
    switch (subtype) {
        case SubType::kYV12: return media::PictureLayout::Yv12;
        case SubType::kYUYV:
        case SubType::kYUY2: return media::PictureLayout::Yuy2;
        case SubType::kRGB24: return media::PictureLayout::Rgb24;
        default: return media::PictureLayout::Rgb32;
    }
}

}  // namespace source
