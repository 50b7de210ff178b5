// What the worker does to a file's pictures before it fits them to the
// output: deinterlacing or field matching, and the edges it cuts off. Decided
// once per file, before the first pass, from the settings and a look at the
// pictures (the source's probe).
#pragma once

#include <optional>
#include <string>

#include "media/picture_layout.h"
#include "settings/settings.h"
#include "source/picture_probe.h"
#include "source/picture_treatment.h"

namespace engine {

struct PictureChoice {
    source::PictureTreatment treatment;
    // What was done, in words for the user: "deinterlaced", "telecine
    // removed", "cropped T:B:L:R" (pixels cut off the top, bottom, left and
    // right), joined by ", "; empty when the pictures stay as they are.
    // "could not look at the pictures: ..." when the look that the settings
    // ask for saw no picture (the pictures then stay as they are).
    std::string words;
    // Why the pictures cannot be treated as asked (an explicit crop that
    // leaves nothing of them); empty when they can.
    std::string failure;
};

// The choice for pictures of size `whole`, from the job's settings and what
// the probe found (nothing when it did not look or could not).
PictureChoice DecidePictures(const settings::VideoJobParams& video, media::PictureSize whole,
                             const std::optional<source::PictureFindings>& found);

// The same, looking at the input's pictures as far as the settings need.
PictureChoice ChoosePictures(const std::string& inputPath, std::shared_ptr<const media::DiscTitle> title,
                             const settings::VideoJobParams& video,
                             media::PictureSize whole);

// Why `edges` cannot be cut off the pictures of `whole` size (they leave
// nothing of them); nothing when they can.
std::optional<std::string> CropRefusal(const media::Bands& edges, media::PictureSize whole);

// The same for the input's picture stream; nothing too when the input has
// no pictures that can be read.
std::optional<std::string> InputCropRefusal(const media::Bands& edges, const std::string& inputPath);

// "T:B:L:R" of edges.
std::string CropText(const media::Bands& edges);

}  // namespace engine
