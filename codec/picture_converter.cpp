/*
 * Prepares each source picture for the video encoder in a fixed sequence of stages. Convert first
 * reverses the row order when Init asked for it. It then either hands the picture on in its own
 * layout, or pads an odd-sized picture, converts any non-YV12 layout to planar 4:2:0 and scales it
 * with libswscale into the rectangle between black bands. Each stage reads the previous stage's
 * output and writes into its own member buffer, most of them sized in Init. ConvertPlanes takes
 * YV12 planes that lie apart and either scales them directly or packs them into one block for
 * Convert.
 */
#include "codec/picture_converter.h"

#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "codec/picture_colour.h"

namespace codec {
namespace {

using media::PictureLayout;
using media::PixelBytes;

// Larger pictures would overflow the 32-bit byte counts of the interface.
constexpr int32_t kMaxSide = 8192;

// Widens both sides before multiplying, so areas and the byte counts derived from them are
// computed in size_t rather than int32_t.
size_t Area(int32_t width, int32_t height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Copies `rows` rows of `rowBytes` bytes between buffers with independent pitches. With `reverse`,
// destination row r takes source row rows-1-r, so a 3-row picture is written as rows 2, 1, 0.
void CopyRows(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
              int32_t rowBytes, int32_t rows, bool reverse) {
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t from = reverse ? rows - 1 - row : row;
        std::memcpy(dst + static_cast<ptrdiff_t>(row) * dstPitch,
                    src + static_cast<ptrdiff_t>(from) * srcPitch, static_cast<size_t>(rowBytes));
    }
}

// Repeats the last pixel of each of the first `rows` rows up to
// `fullWidth`, then the last row down to `fullHeight`: the plane's picture
// is `width` x `rows` pixels of `bpp` bytes, its rows `pitch` bytes apart.
// Odd-sized pictures are extended this way rather than with black, so that
// the colour conversion's 2 x 2 blocks at their edges see only their own
// colours.
void ExtendPlane(uint8_t* plane, int32_t pitch, int32_t bpp, int32_t width, int32_t rows,
                 int32_t fullWidth, int32_t fullHeight) {
    // An empty picture has no edge to repeat, and this check also keeps `width - 1` and `rows - 1`
    // from pointing before the plane.
    if (width <= 0 || rows <= 0) return;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* line = plane + static_cast<ptrdiff_t>(row) * pitch;
        const uint8_t* last = line + static_cast<ptrdiff_t>(width - 1) * bpp;
        // Columns are extended before rows, so the rows copied below already carry the added
        // columns and the corner gets filled as well.
        for (int32_t x = width; x < fullWidth; ++x)
            std::memcpy(line + static_cast<ptrdiff_t>(x) * bpp, last, static_cast<size_t>(bpp));
    }
    const uint8_t* lastRow = plane + static_cast<ptrdiff_t>(rows - 1) * pitch;
    for (int32_t row = rows; row < fullHeight; ++row)
        std::memcpy(plane + static_cast<ptrdiff_t>(row) * pitch, lastRow, static_cast<size_t>(fullWidth) * bpp);
}

// The same for packed 4:2:2 (Y0 U Y1 V): each added pixel repeats the last
// luma value and the last U or V that lies on its own side of a pair.
void ExtendYuy2(uint8_t* picture, int32_t pitch, int32_t width, int32_t rows, int32_t fullWidth,
                int32_t fullHeight) {
    if (width <= 0 || rows <= 0) return;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* line = picture + static_cast<ptrdiff_t>(row) * pitch;
        for (int32_t x = width; x < fullWidth; ++x) {
            // In Y0 U Y1 V, the second byte of a pixel is U for an even x and V for an odd x, so
            // the pixel copied from must share x's parity. For width 3 and x 3, pixel 2 is even,
            // so pixel 1 supplies the V. A width of 1 has no odd pixel, so the neutral value 128
            // is used.
            const int32_t same = (width - 1) % 2 == x % 2 ? width - 1 : width - 2;
            line[2 * x] = line[2 * (width - 1)];
            line[2 * x + 1] = same >= 0 ? line[2 * same + 1] : 128;
        }
    }
    // Every row now holds fullWidth pixels, so this call at 2 bytes per pixel only repeats the
    // last row downwards.
    ExtendPlane(picture, pitch, 2, fullWidth, rows, fullWidth, fullHeight);
}

// Plane starts of a YV12 picture of `height` rows whose luma rows are
// `pitch` bytes apart; the chroma planes follow with half the pitch.
struct Yv12Layout {
    const uint8_t* y;
    const uint8_t* v;
    const uint8_t* u;
    int32_t chromaPitch;
};

// Example: pitch 640 and height 480 put V at 307200 and U at 307200 + 320 * 240 = 384000, with V
// before U as YV12 stores them.
Yv12Layout LayoutOf(const uint8_t* start, int32_t pitch, int32_t height) {
    const int32_t chromaPitch = pitch / 2;
    const uint8_t* v = start + static_cast<ptrdiff_t>(pitch) * height;
    return {start, v, v + static_cast<ptrdiff_t>(chromaPitch) * (height / 2), chromaPitch};
}

}  // namespace

PictureConverter::PictureConverter() = default;
PictureConverter::~PictureConverter() = default;

// Free runs first, so a failed Init leaves the converter unready and Convert returns 0.
std::optional<PictureLayout> PictureConverter::Init(const PictureGeometry& geometry) {
    Free();
    const auto [srcWidth, srcHeight] = geometry.source;
    const auto [dstWidth, dstHeight] = geometry.target;
    const auto [padTop, padBottom, padLeft, padRight] = geometry.bands;
    const PictureLayout srcFormat = geometry.layout;
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 ||
        srcWidth > kMaxSide || srcHeight > kMaxSide || dstWidth > kMaxSide ||
        dstHeight > kMaxSide || srcFormat < PictureLayout::Yv12 || srcFormat > PictureLayout::Rgb24 ||
        padTop < 0 || padBottom < 0 || padLeft < 0 || padRight < 0)
        return std::nullopt;

    const bool rgb = srcFormat == PictureLayout::Rgb32 || srcFormat == PictureLayout::Rgb24;
    // RGB rows are bottom-up by default, so they are reversed unless `flip` says otherwise, while
    // the other layouts are reversed only when flipped. The reversal buffer holds 4 bytes per
    // pixel, the size of an RGB32 picture.
    reverse_ = rgb ? !geometry.flip : geometry.flip;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    format_ = srcFormat;
    if (reverse_) reversedBuffer_.assign(Area(srcWidth, srcHeight) * 4, 0);

    // With no bands, no size change and no planar request, no scaler is made; the picture passes
    // through in its own layout, reversed if needed.
    if (geometry.bands.None() && dstWidth == srcWidth && dstHeight == srcHeight && !geometry.planar) {
        dstWidth_ = dstWidth;
        dstHeight_ = dstHeight;
        outputBytes_ = static_cast<int32_t>(Area(dstWidth, dstHeight) * 3 / 2);
        resize_ = false;
        ready_ = true;
        return srcFormat;
    }

    // Scaling into the rectangle between the bands of a 4:2:0 target: every
    // edge must fall on a chroma sample.
    const int32_t innerWidth = dstWidth - padLeft - padRight;
    const int32_t innerHeight = dstHeight - padTop - padBottom;
    // An odd band or size would cut a 2 x 2 chroma block at an edge. For example, a 720 x 576
    // target with 72-row bands at the top and bottom leaves an inner rectangle of 720 x 432.
    if (dstWidth % 2 != 0 || dstHeight % 2 != 0 || padTop % 2 != 0 || padBottom % 2 != 0 ||
        padLeft % 2 != 0 || padRight % 2 != 0 || innerWidth <= 0 || innerHeight <= 0) {
        Free();
        return std::nullopt;
    }

    resize_ = true;
    // Only YV12 reaches the scaler as it is; every other layout goes through ConvertToYv12 into
    // planarBuffer_ first.
    convertColour_ = srcFormat != PictureLayout::Yv12;
    pad_ = srcWidth % 2 != 0 || srcHeight % 2 != 0;
    // Each side is rounded up to a multiple of 4 so the padded chroma planes have even sizes. For
    // example, 639 x 359 becomes 640 x 360, with 320 x 180 chroma samples.
    paddedWidth_ = (srcWidth + 3) & ~3;
    paddedHeight_ = (srcHeight + 3) & ~3;
    const int32_t iw = pad_ ? paddedWidth_ : srcWidth;
    const int32_t ih = pad_ ? paddedHeight_ : srcHeight;

    // The scaler reads the picture at its own size; an odd-sized one lies
    // in the extended buffer, whose added columns and rows it never scales
    // into the output.
    resampler_.reset(sws_getContext(srcWidth, srcHeight, AV_PIX_FMT_YUV420P, innerWidth, innerHeight,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr));
    if (!resampler_) {
        Free();
        return std::nullopt;
    }

    if (pad_) {
        const size_t area = Area(paddedWidth_, paddedHeight_);
        // YV12 takes 1.5 bytes per padded pixel, while a packed layout takes PixelBytes per pixel.
        paddedBuffer_.assign(srcFormat == PictureLayout::Yv12 ? area * 3 / 2
                                                              : area * static_cast<size_t>(PixelBytes(srcFormat)),
                             128);
    }
    // When padding, the planar buffer is sized for the padded picture, because colour conversion
    // covers the added columns and rows too.
    if (convertColour_) planarBuffer_.assign(Area(iw, ih) * 3 / 2, 0);

    // Rows of the scaler's target are rounded up to whole 64-byte units; the
    // slack at the end covers its widest write.
    scaledPitch_ = (innerWidth + 63) & ~63;
    // Example: an inner width of 700 gives a luma pitch of 704 and a chroma pitch of (350 + 63) &
    // ~63 = 384.
    scaledChromaPitch_ = (innerWidth / 2 + 63) & ~63;
    innerWidth_ = innerWidth;
    innerHeight_ = innerHeight;
    scaledBuffer_.assign(Area(scaledPitch_, innerHeight) +
                             2 * Area(scaledChromaPitch_, innerHeight / 2) + 64,
                         0);

    const size_t outArea = Area(dstWidth, dstHeight);
    // Luma 16 with chroma 128 is black in the studio range. Scale writes only the inner rectangle,
    // so the bands stay black for every picture.
    outputBuffer_.assign(outArea * 3 / 2, 128);
    std::memset(outputBuffer_.data(), 16, outArea);

    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    outputBytes_ = static_cast<int32_t>(outArea * 3 / 2);
    padTop_ = padTop;
    padLeft_ = padLeft;
    ready_ = true;
    // Scaling always hands out YV12, whatever the source layout.
    return PictureLayout::Yv12;
}

// Each YV12 plane is reversed on its own, because reversing the whole block would also swap the
// planes' order. The copy is packed without gaps: luma rows are srcWidth_ bytes apart, chroma rows
// half that.
const uint8_t* PictureConverter::Reverse(const uint8_t* src, int32_t pitch) {
    uint8_t* dst = reversedBuffer_.data();
    if (format_ == PictureLayout::Yv12) {
        const Yv12Layout in = LayoutOf(src, pitch, srcHeight_);
        const int32_t chromaWidth = srcWidth_ / 2, chromaHeight = srcHeight_ / 2;
        uint8_t* v = dst + Area(srcWidth_, srcHeight_);
        uint8_t* u = v + Area(chromaWidth, chromaHeight);
        CopyRows(in.y, pitch, dst, srcWidth_, srcWidth_, srcHeight_, true);
        CopyRows(in.v, in.chromaPitch, v, chromaWidth, chromaWidth, chromaHeight, true);
        CopyRows(in.u, in.chromaPitch, u, chromaWidth, chromaWidth, chromaHeight, true);
    } else {
        const auto rowBytes = static_cast<int32_t>(media::RowBytes(format_, srcWidth_));
        CopyRows(src, pitch, dst, rowBytes, rowBytes, srcHeight_, true);
    }
    return dst;
}

// Copies the picture into paddedBuffer_ with rows paddedWidth_ pixels apart, then fills the added
// columns and rows by repeating edge pixels. The chroma planes start where LayoutOf places them
// for pitch paddedWidth_ and height paddedHeight_, which is how Convert reads them back.
const uint8_t* PictureConverter::Pad(const uint8_t* src, int32_t pitch) {
    uint8_t* dst = paddedBuffer_.data();
    if (format_ == PictureLayout::Yv12) {
        const Yv12Layout in = LayoutOf(src, pitch, srcHeight_);
        const int32_t chromaWidth = srcWidth_ / 2, chromaHeight = srcHeight_ / 2;
        const int32_t outChromaPitch = paddedWidth_ / 2;
        uint8_t* v = dst + Area(paddedWidth_, paddedHeight_);
        uint8_t* u = v + Area(outChromaPitch, paddedHeight_ / 2);
        CopyRows(in.y, pitch, dst, paddedWidth_, srcWidth_, srcHeight_, false);
        CopyRows(in.v, in.chromaPitch, v, outChromaPitch, chromaWidth, chromaHeight, false);
        CopyRows(in.u, in.chromaPitch, u, outChromaPitch, chromaWidth, chromaHeight, false);
        ExtendPlane(dst, paddedWidth_, 1, srcWidth_, srcHeight_, paddedWidth_, paddedHeight_);
        for (uint8_t* plane : {v, u})
            ExtendPlane(plane, outChromaPitch, 1, chromaWidth, chromaHeight, outChromaPitch, paddedHeight_ / 2);
    } else {
        const int32_t bpp = PixelBytes(format_);
        CopyRows(src, pitch, dst, paddedWidth_ * bpp, srcWidth_ * bpp, srcHeight_, false);
        // YUY2 gets its own extension, because repeating whole 2-byte pixels would put a U where a
        // V belongs, or the reverse.
        if (format_ == PictureLayout::Yuy2)
            ExtendYuy2(dst, paddedWidth_ * bpp, srcWidth_, srcHeight_, paddedWidth_, paddedHeight_);
        else
            ExtendPlane(dst, paddedWidth_ * bpp, bpp, srcWidth_, srcHeight_, paddedWidth_, paddedHeight_);
    }
    return dst;
}

int32_t PictureConverter::PassThroughBytes() const {
    return static_cast<int32_t>(media::PictureBytes(format_, dstWidth_, dstHeight_));
}

// Reversal runs before padding and colour conversion, so those stages always see top-down rows.
int32_t PictureConverter::Convert(const uint8_t* src, int32_t pitch, const uint8_t** out) {
    if (!ready_ || src == nullptr || out == nullptr) return 0;
    const uint8_t* current = src;
    int32_t currentPitch = pitch;
    if (reverse_) {
        current = Reverse(current, pitch);
        // Reverse packs its rows tightly, so the caller's pitch no longer applies.
        currentPitch = static_cast<int32_t>(media::RowBytes(format_, srcWidth_));
    }
    if (!resize_) {
        *out = current;
        return PassThroughBytes();
    }
    if (pad_) {
        current = Pad(current, currentPitch);
        // The padded buffer has its own row length, set by paddedWidth_.
        currentPitch = static_cast<int32_t>(media::RowBytes(format_, paddedWidth_));
    }
    // These are the dimensions of the buffer the scaler reads; the scaler itself still takes only
    // srcWidth_ x srcHeight_ of it.
    const int32_t iw = pad_ ? paddedWidth_ : srcWidth_;
    const int32_t ih = pad_ ? paddedHeight_ : srcHeight_;

    const uint8_t* inPlanes[4] = {};
    int inPitches[4] = {};
    // The converted planes go to the scaler in the positions a YV12 source's V and U take. The
    // scaler treats both chroma planes alike and keeps their positions in its output, so V stays
    // before U.
    if (convertColour_) {
        uint8_t* planarY = planarBuffer_.data();
        uint8_t* planarSecond = planarY + Area(iw, ih);
        // Example: for a padded 640 x 360 picture, the second plane starts at 230400 and the third
        // at 288000.
        uint8_t* planarThird = planarY + Area(iw, ih) * 5 / 4;
        ConvertToYv12(format_, current, currentPitch, iw, ih,
                      {planarY, planarSecond, planarThird, iw, iw / 2});
        inPlanes[0] = planarY;
        inPlanes[1] = planarSecond;
        inPlanes[2] = planarThird;
        inPitches[0] = iw;
        inPitches[1] = inPitches[2] = iw / 2;
    } else {
        const Yv12Layout in = LayoutOf(current, currentPitch, ih);
        inPlanes[0] = in.y;
        inPlanes[1] = in.v;
        inPlanes[2] = in.u;
        inPitches[0] = currentPitch;
        inPitches[1] = inPitches[2] = in.chromaPitch;
    }

    return Scale(inPlanes, inPitches, out);
}

int32_t PictureConverter::ConvertPlanes(const media::Yv12PlaneView& src, const uint8_t** out) {
    if (!ready_ || format_ != PictureLayout::Yv12 || src.y == nullptr || src.v == nullptr || src.u == nullptr ||
        out == nullptr)
        return 0;
    // Only a plain scale can read the planes where they lie, each with its own pitch; reversal and
    // padding expect the one-block layout.
    if (resize_ && !reverse_ && !pad_) {
        const uint8_t* const planes[4] = {src.y, src.v, src.u, nullptr};
        const int pitches[4] = {src.lumaPitch, src.chromaPitch, src.chromaPitch, 0};
        return Scale(planes, pitches, out);
    }
    // Every other path works on the one-block layout (planes Y, V, U).
    const size_t lumaBytes = Area(srcWidth_, srcHeight_);
    // Example: for 640 x 480, V starts at 307200 and U at 384000.
    packedBuffer_.resize(lumaBytes * 3 / 2);
    uint8_t* v = packedBuffer_.data() + lumaBytes;
    uint8_t* planes[4] = {packedBuffer_.data(), v, v + lumaBytes / 4, nullptr};
    const uint8_t* from[4] = {src.y, src.v, src.u, nullptr};
    const int fromPitches[4] = {src.lumaPitch, src.chromaPitch, src.chromaPitch, 0};
    int pitches[4] = {srcWidth_, srcWidth_ / 2, srcWidth_ / 2, 0};
    // Planes keep their index in both source and target, so V and U are copied without being
    // swapped.
    av_image_copy(planes, pitches, from, fromPitches, AV_PIX_FMT_YUV420P, srcWidth_, srcHeight_);
    // Convert then reverses, pads or scales this packed copy.
    return Convert(packedBuffer_.data(), srcWidth_, out);
}

int32_t PictureConverter::Scale(const uint8_t* const planes[4], const int pitches[4], const uint8_t** out) {
    uint8_t* scaledY = scaledBuffer_.data();
    uint8_t* scaledV = scaledY + Area(scaledPitch_, innerHeight_);
    uint8_t* scaledU = scaledV + Area(scaledChromaPitch_, innerHeight_ / 2);
    uint8_t* const scaledPlanes[4] = {scaledY, scaledV, scaledU, nullptr};
    const int scaledPitches[4] = {scaledPitch_, scaledChromaPitch_, scaledChromaPitch_, 0};
    // The whole picture is passed as one slice, starting at row 0 with srcHeight_ rows.
    sws_scale(resampler_.get(), planes, pitches, 0, srcHeight_, scaledPlanes, scaledPitches);

    // Into the rectangle between the bands; the bands keep the black
    // painted in Init.
    const size_t area = Area(dstWidth_, dstHeight_);
    const int32_t chromaPitch = dstWidth_ / 2;
    // Example: a 720 x 576 target with a 72-row top band starts the luma at 72 * 720 = 51840 and
    // each chroma plane 36 * 360 = 12960 bytes into that plane.
    const size_t chromaOffset = Area(padTop_ / 2, chromaPitch) + static_cast<size_t>(padLeft_ / 2);
    uint8_t* outY = outputBuffer_.data() + Area(padTop_, dstWidth_) + static_cast<size_t>(padLeft_);
    CopyRows(scaledY, scaledPitch_, outY, dstWidth_, innerWidth_, innerHeight_, false);
    CopyRows(scaledV, scaledChromaPitch_, outputBuffer_.data() + area + chromaOffset, chromaPitch,
             innerWidth_ / 2, innerHeight_ / 2, false);
    CopyRows(scaledU, scaledChromaPitch_, outputBuffer_.data() + area * 5 / 4 + chromaOffset,
             chromaPitch, innerWidth_ / 2, innerHeight_ / 2, false);

    *out = outputBuffer_.data();
    return outputBytes_;
}

// Returns to the state of a new converter. With ready_ cleared, Convert and ConvertPlanes return 0
// until the next successful Init.
void PictureConverter::Free() {
    resampler_.reset();
    outputBuffer_ = {};
    planarBuffer_ = {};
    paddedBuffer_ = {};
    reversedBuffer_ = {};
    packedBuffer_ = {};
    scaledBuffer_ = {};
    scaledPitch_ = scaledChromaPitch_ = innerWidth_ = innerHeight_ = 0;
    dstWidth_ = dstHeight_ = paddedWidth_ = paddedHeight_ = 0;
    srcWidth_ = srcHeight_ = outputBytes_ = 0;
    format_ = PictureLayout::Yv12;
    convertColour_ = resize_ = pad_ = reverse_ = ready_ = false;
    padTop_ = padLeft_ = 0;
}

}  // namespace codec
