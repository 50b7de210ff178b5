// The thumbnail from the first source picture: stretched to 160x120 by a
// picture converter of its own, turned into RGB and compressed.
#include "engine/thumbnail_writer.h"

#include "codec/picture_converter.h"
#include "codec/picture_format.h"

namespace engine {

bool WriteThumbnail(const std::string& thumbnailPath, const RawPicture& picture) {
    if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0) return false;
    int32_t stride = picture.width * 4;
    if (picture.format == codec::kPictureYUY2) stride = picture.width * 2;
    if (picture.format == codec::kPictureYV12) stride = picture.width;
    if (picture.format == codec::kPictureRGB24) stride = picture.width * 3;

    codec::PictureConverter converter;
    const int32_t layout = converter.Init(picture.width, picture.height, picture.format, kThumbWidth,
                                          kThumbHeight, picture.topDown ? 1 : 0, 0, 0, 0, 0);
    const uint8_t* converted = nullptr;
    const int32_t bytes = layout >= 0 ? converter.Convert(picture.data, stride, &converted) : 0;
    std::vector<uint8_t> rgb;
    if (layout == codec::kPictureYV12 && bytes >= kThumbWidth * kThumbHeight * 3 / 2)
        rgb = RgbFromYv12Thumb(converted);
    else if (layout == codec::kPictureRGB32 && bytes >= kThumbWidth * kThumbHeight * 4)
        rgb = RgbFromRgb32Thumb(converted);
    converter.Free();
    if (rgb.empty()) return false;
    return WriteJpeg(thumbnailPath, rgb.data(), kThumbWidth, kThumbHeight);
}

}  // namespace engine
