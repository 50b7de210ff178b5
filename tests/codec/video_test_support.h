// Decoding of what the video encoders wrote, with libavcodec, for the
// codec tests; and the natural test clip they encode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/video_encoder.h"
#include "media/picture_layout.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

struct DecodedStream {
    int profile = -1;
    int level = -1;
    int width = 0;
    int height = 0;
    std::vector<bool> keyFrames;  // one per decoded picture, in order
    std::vector<Bytes> pictures;  // YV12, kept only when asked for
    std::string error;            // empty when every sample decoded
};

// Decodes MPEG-4 Part 2 samples, each one packet, with `config` as the
// decoder's extra data.
DecodedStream DecodeMpeg4(const Bytes& config, const std::vector<Bytes>& samples,
                          bool keepPictures = false);

// Decodes H.264 samples made of 4-byte length-prefixed units, with the
// parameter sets `config` in byte-stream form. A sample whose lengths do not
// add up exactly, or that carries parameter sets, is an error.
DecodedStream DecodeH264(const Bytes& config, const std::vector<Bytes>& samples,
                         bool keepPictures = false);

// Unit types of a byte-stream run (after each 00 00 00 01).
std::vector<int> ByteStreamUnitTypes(const Bytes& stream);

// A natural-looking 320 x 240 clip at 25 pictures per second as YV12
// pictures, made by the ffmpeg tool: a moving test pattern with light grain,
// or with the video filter `filter` instead.
std::vector<Bytes> MakeClip(const std::filesystem::path& folder, int seconds,
                            const std::string& filter = "noise=alls=3:allf=t");

// What an encoder made of a run of pictures, taken as the worker takes it:
// the configuration right after the first Encode, a sample for each Encode
// that gave bytes, the frames the encoder held at the end included.
struct EncodedStream {
    Bytes config;
    std::vector<Bytes> samples;
    std::vector<bool> keyFrames;
    int failures = 0;  // Encode calls that returned a negative value

    size_t TotalBytes() const;
};

// A 320 x 240, 25 per second job on YV12 pictures at `kbps`, the encoder
// on `threads` threads (0: as many as the library finds right here).
settings::VideoJobParams Job320x240(int32_t kbps, int32_t threads = 0);

// Open with `params`, Encode every picture, take out what the encoder still
// holds, Close. An empty stream with `failures` -1 when Open fails.
EncodedStream EncodeAll(codec::VideoEncoder& encoder, const settings::VideoJobParams& params,
                        const std::vector<Bytes>& pictures);

// A YV12 / YUY2 / RGB32 / RGB24 picture (rows top-down) whose upper half is
// pure red and lower half pure blue.
Bytes RedOverBlue(media::PictureLayout format, int32_t width, int32_t height);

// Checks a decoded 320 x 240 YV12 picture of RedOverBlue against the exact
// red and blue values, within `tolerance`.
void ExpectRedOverBlue(const Bytes& yv12, int tolerance);

}  // namespace codec_test
