// The thumbnail from the first source picture: stretched to 160x120 by a
// picture converter of its own, turned into RGB and compressed.
#include "engine/thumbnail_writer.h"

#include "codec/picture_converter.h"

namespace engine {

bool WriteThumbnail(const std::string& thumbnailPath, const RawPicture& picture) {
    if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0) return false;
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
    if (rgb.empty()) return false;
    return WriteJpeg(thumbnailPath, rgb.data(), kThumbWidth, kThumbHeight);
}

}  // namespace engine
