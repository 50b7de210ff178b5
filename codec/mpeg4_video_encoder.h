// MPEG-4 Part 2 (Simple profile) encoder on xvidcore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/video_encoder.h"

namespace codec {

// The decoder configuration within one compressed frame: the bytes from the
// first video object layer start code (00 00 01 20) up to the first video
// object plane start code after it (00 00 01 B6); empty when either is
// missing.
std::vector<uint8_t> FindMpeg4DecoderConfig(const uint8_t* frame, size_t bytes);

class Mpeg4VideoEncoder : public VideoEncoder {
public:
    Mpeg4VideoEncoder();
    ~Mpeg4VideoEncoder() override;
    Mpeg4VideoEncoder(const Mpeg4VideoEncoder&) = delete;
    Mpeg4VideoEncoder& operator=(const Mpeg4VideoEncoder&) = delete;

    void Close() override;
    // Runs the library's global initialisation (once per process) and
    // creates the library encoder: Simple profile level 3, no B-frames, a
    // key frame at least every 10 seconds, rate control by `passMode` (one
    // pass, or the first or second of two through `statsFile`).
    media::Result Open(settings::VideoJobParams params) override;
    int32_t Encode(const uint8_t* input, size_t inputBytes, uint8_t* output,
                   size_t outputCapacity, bool* keyFrame) override;
    // The video object layer header and what follows it up to the first
    // picture, taken from the first frame that carries them.
    int32_t GetDecoderConfig(const uint8_t** config) override;

private:
    struct HandleDeleter {
        void operator()(void* handle) const;
    };

    std::unique_ptr<void, HandleDeleter> handle_;
    int32_t quality_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    media::PictureLayout inputFormat_ = media::PictureLayout::Yv12;
    std::vector<uint8_t> decoderConfig_;
    // The library does not bound its writes: each frame goes into a buffer
    // sized for the largest frame it can make, then to the caller's.
    std::vector<uint8_t> frameBuffer_;
    std::string statsFile_;  // kept for the library for as long as it runs
};

}  // namespace codec
