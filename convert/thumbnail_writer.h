// The PSP build's preview picture: a 160x120 JPEG beside each output file,
// made from the first decoded picture of the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/picture_layout.h"

namespace engine {

inline constexpr int32_t kThumbWidth = 160;
inline constexpr int32_t kThumbHeight = 120;

// One raw source picture as the source delivered it.
struct RawPicture {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int32_t width = 0;
    int32_t height = 0;     // positive
    media::PictureLayout format = media::PictureLayout::Yv12;
    bool topDown = false;   // rows stored from the top (a negative header height)
};

// The thumbnail's path: the output path with the extension of its file name
// (from the last dot on) replaced by ".THM", or ".THM" appended.
std::string ThumbnailPathOf(const std::string& outputPath);

// 160x120 RGB (3 bytes a pixel, rows from the top) from a 160x120 planar
// 4:2:0 picture with its planes in the order Y, V, U.
std::vector<uint8_t> RgbFromYv12Thumb(const uint8_t* yv12);

// 160x120 RGB from a 160x120 32-bit picture (B, G, R, X in memory).
std::vector<uint8_t> RgbFromRgb32Thumb(const uint8_t* rgb32);

// Compresses an RGB picture into `path` at quality 100 with baseline
// tables. False (and no process exit) when the library reports an error or
// the file cannot be written; a partly written file is removed.
bool WriteJpeg(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height);
// The same into the open file `descriptor`, replacing what it held (the
// caller keeps the descriptor; a failure may leave part of a picture).
bool WriteJpeg(int descriptor, const uint8_t* rgb, int32_t width, int32_t height);

// Writes the thumbnail file `thumbnailPath` from the first source picture:
// the whole picture stretched to 160x120, upright. Failures stay inside: no
// thumbnail, the conversion goes on. Returns whether a file was written.
bool WriteThumbnail(const std::string& thumbnailPath, const RawPicture& picture);
// The same into the open file `descriptor` (see WriteJpeg).
bool WriteThumbnail(int descriptor, const RawPicture& picture);

}  // namespace engine
