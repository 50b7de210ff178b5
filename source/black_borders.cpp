/*
 * Measures, for each sampled luma plane, how many rows and columns at each edge are black, then
 * merges the trusted samples by keeping the smallest band per edge. BlackEdgesOf rejects empty or
 * mostly dark planes before counting anything. BlackBorders skips samples whose size differs from
 * the first one, needs enough trusted samples, and passes each merged edge through Capped.
 */
#include "source/black_borders.h"

#include <algorithm>

namespace source {

namespace {

bool Bright(uint8_t luma) { return luma > kNearBlackLuma; }

// Whether the `count` pixels from `first`, `step` bytes apart, are black.
bool BlackLine(const uint8_t* first, int64_t step, int32_t count) {
    int32_t bright = 0;
    // Integer division: a 1920-pixel row may hold 38 bright pixels and still be black, while a
    // line shorter than 50 pixels may hold none.
    const int32_t allowed = count / kSpeckleDivisor;
    for (int32_t i = 0; i < count; ++i)
        if (Bright(first[i * step]) && ++bright > allowed) return false;
    return true;
}

// Counting stops at the first line that is not black. A plane that is black throughout yields its
// full height here and again from the bottom, but BlackEdgesOf rejects such planes first.
int32_t BlackRowsFromTop(const LumaPlane& p) {
    int32_t n = 0;
    while (n < p.height && BlackLine(p.data + int64_t{n} * p.pitch, 1, p.width)) ++n;
    return n;
}

int32_t BlackRowsFromBottom(const LumaPlane& p) {
    int32_t n = 0;
    while (n < p.height && BlackLine(p.data + int64_t{p.height - 1 - n} * p.pitch, 1, p.width)) ++n;
    return n;
}

// A column is read down the plane with a step of `pitch` bytes, so each one costs `height` strided
// reads.
int32_t BlackColumnsFromLeft(const LumaPlane& p) {
    int32_t n = 0;
    while (n < p.width && BlackLine(p.data + n, p.pitch, p.height)) ++n;
    return n;
}

int32_t BlackColumnsFromRight(const LumaPlane& p) {
    int32_t n = 0;
    while (n < p.width && BlackLine(p.data + (p.width - 1 - n), p.pitch, p.height)) ++n;
    return n;
}

int64_t BrightPixels(const LumaPlane& p) {
    int64_t n = 0;
    for (int32_t row = 0; row < p.height; ++row) {
        const uint8_t* line = p.data + int64_t{row} * p.pitch;
        n += std::count_if(line, line + p.width, Bright);
    }
    return n;
}

int32_t Capped(int32_t cut, int32_t side) {
    // For example, a side of 1080 allows at most 1080 * 2 / 5 = 432. The mask then clears the
    // lowest bit, so a cut of 139 becomes 138.
    const int32_t most = side * kMostCutNumerator / kMostCutDenominator;
    return std::min(cut, most) & ~1;
}

}  // namespace

std::optional<media::Bands> BlackEdgesOf(const LumaPlane& p) {
    if (p.data == nullptr || p.width <= 0 || p.height <= 0) return std::nullopt;
    const int64_t area = int64_t{p.width} * p.height;
    // A 1920x1080 plane (2,073,600 pixels) needs at least 207,360 pixels brighter than near black
    // to be trusted.
    if (BrightPixels(p) * kContentDivisor < area) return std::nullopt;
    return media::Bands{BlackRowsFromTop(p), BlackRowsFromBottom(p), BlackColumnsFromLeft(p),
                        BlackColumnsFromRight(p)};
}

media::Bands BlackBorders(std::span<const LumaPlane> samples) {
    std::optional<media::Bands> least;
    int32_t trusted = 0;
    for (const LumaPlane& sample : samples) {
        // The first sample sets the size even when it is not trusted itself, and every merged
        // sample matches it.
        if (sample.width != samples.front().width || sample.height != samples.front().height) continue;
        const std::optional<media::Bands> edges = BlackEdgesOf(sample);
        if (!edges) continue;
        ++trusted;
        if (!least) {
            least = edges;
            continue;
        }
        least->top = std::min(least->top, edges->top);
        least->bottom = std::min(least->bottom, edges->bottom);
        least->left = std::min(least->left, edges->left);
        least->right = std::min(least->right, edges->right);
    }
    // Without a merge the loop never touched front(), so an empty span returns here.
    if (!least || trusted < kLeastTrustedSamples) return {};
    // This line is reached only after a merge, so `samples` is non-empty and its front has the
    // size of every merged sample.
    const LumaPlane& size = samples.front();
    return {Capped(least->top, size.height), Capped(least->bottom, size.height), Capped(least->left, size.width),
            Capped(least->right, size.width)};
}

}  // namespace source
