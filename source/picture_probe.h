// A look at an input's pictures before it is converted, with a demultiplexer
// and a decoder of its own, at ten places spread over the file (seeking, so a
// long file costs no more than a short one): one picture at each for the
// black borders around the pictures, and short runs of pictures at the first
// places, until the field detector has seen enough, for whether they are
// interlaced or telecined (the decoder's marks, libavfilter's field
// detector).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/disc_title.h"
#include "media/picture_layout.h"
#include "source/field_verdict.h"

namespace source {

// Places in the file that are looked at, and the pictures taken in a row at
// a place for the fields (the field detector needs neighbours; the first of
// each run is the place's border sample).
inline constexpr int32_t kProbePlaces = 10;
inline constexpr int32_t kProbeRunPictures = 8;

struct ProbeRequest {
    bool fields = false;   // count what tells interlaced and telecined pictures
    bool borders = false;  // look for black borders
};

struct PictureFindings {
    media::PictureSize size;                 // of the decoded pictures
    int32_t rateNum = 0, rateDen = 0;        // the rate the stream states; 0 when none
    FieldParity streamOrder = FieldParity::Auto;  // the field order the stream states
    FieldCounts fields;
    media::Bands borders;                    // black borders to cut (none unless asked)
    int32_t borderSamples = 0;               // pictures sampled for them
};

// What the input's picture stream (the one the source decodes: the first
// that can be decoded, not cover art) shows; nothing when it has none.
// With `title`, the input is that title of the disc at `path`.
std::optional<PictureFindings> ProbePictures(const std::string& path, ProbeRequest what,
                                             std::shared_ptr<const media::DiscTitle> title = nullptr);

// The size of the pictures of the input's picture stream as its decoder
// states it; nothing when it has none.
std::optional<media::PictureSize> PictureSizeOf(const std::string& path,
                                                std::shared_ptr<const media::DiscTitle> title = nullptr);

}  // namespace source
