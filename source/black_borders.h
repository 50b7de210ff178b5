// The black borders that a picture carries inside its frame (a 4:3 show
// pillarboxed in 16:9, a 2.35:1 film letterboxed in 4:3 or 16:9), found
// from the luma of pictures sampled over the whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "media/picture_layout.h"

namespace source {

// The luma plane of one sampled picture.
struct LumaPlane {
    const uint8_t* data = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A pixel whose luma is at most this is near black: video black is 16, and
// noise and compression around it stay below (full-range black is 0).
inline constexpr int32_t kNearBlackLuma = 32;
// A row or column is black when at most one pixel in this many is brighter
// (speckle of the compression, a dead pixel).
inline constexpr int32_t kSpeckleDivisor = 50;
// A sample is trusted only when at least one pixel in this many is brighter
// than near black: a night scene or a black title card tells nothing.
inline constexpr int32_t kContentDivisor = 10;
// No edge is cut by more than this share of the picture (2 / 5 = 40 %).
inline constexpr int32_t kMostCutNumerator = 2;
inline constexpr int32_t kMostCutDenominator = 5;
// Samples that must be trusted before anything is cut.
inline constexpr int32_t kLeastTrustedSamples = 2;

// The black rows and columns at each edge of one picture, counted from the
// edge inwards up to the first line that is not black; nothing when the
// picture is too dark to be trusted.
std::optional<media::Bands> BlackEdgesOf(const LumaPlane& picture);

// What to cut off the file's pictures, from samples of the same size: at
// each edge the smallest of the trusted samples' black edges (so a border
// that differs between samples, or that a bright subtitle crosses once, is
// cut only as far as every sample allows), at most 40 % of the picture per
// edge, rounded down to an even number of pixels; nothing with fewer than
// two trusted samples.
media::Bands BlackBorders(std::span<const LumaPlane> samples);

}  // namespace source
