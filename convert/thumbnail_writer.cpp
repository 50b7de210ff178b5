// The thumbnail from the first source picture: stretched to 160x120 by a
// picture converter of its own, turned into RGB and compressed.
#include "convert/thumbnail_writer.h"

#include "codec/picture_converter.h"

namespace engine {

namespace {

// The picture as 160x120 RGB; empty when it cannot be converted.
std::vector<uint8_t> ThumbnailRgb(const RawPicture& picture) {
    if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0) return {};
    const auto stride = static_cast<int32_t>(media::RowBytes(picture.format, picture.width));
    codec::PictureConverter converter;
    const std::optional<media::PictureLayout> layout = converter.Init(
        {{picture.width, picture.height}, picture.format, {kThumbWidth, kThumbHeight}, {}, picture.topDown});
    const uint8_t* converted = nullptr;
    const int32_t bytes = layout ? converter.Convert(picture.data, stride, &converted) : 0;
    std::vector<uint8_t> rgb;
    if (layout == media::PictureLayout::Yv12 && bytes >= kThumbWidth * kThumbHeight * 3 / 2)
        rgb = RgbFromYv12Thumb(converted);
    else if (layout == media::PictureLayout::Rgb32 && bytes >= kThumbWidth * kThumbHeight * 4)
        rgb = RgbFromRgb32Thumb(converted);
    converter.Free();
    return rgb;
}

}  // namespace

bool WriteThumbnail(const std::string& thumbnailPath, const RawPicture& picture) {
    const std::vector<uint8_t> rgb = ThumbnailRgb(picture);
    return !rgb.empty() && WriteJpeg(thumbnailPath, rgb.data(), kThumbWidth, kThumbHeight);
}

bool WriteThumbnail(int descriptor, const RawPicture& picture) {
    const std::vector<uint8_t> rgb = ThumbnailRgb(picture);
    return !rgb.empty() && WriteJpeg(descriptor, rgb.data(), kThumbWidth, kThumbHeight);
}

}  // namespace engine
