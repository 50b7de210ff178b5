// What is done to the source's pictures between the decoder and the
// renderer queue: their fields (deinterlacing, or field matching for
// telecined film) and the edges cut off them. Decided once per file, before
// the first pass, and kept by every reopening of the source.
#pragma once

#include <cstdint>
#include <string>

#include "media/picture_layout.h"

namespace source {

enum class FieldTreatment {
    Keep,               // the pictures as decoded
    DeinterlaceMarked,  // the pictures the decoder marks as interlaced
    DeinterlaceAll,     // every picture
    MatchFields,        // telecined film: fields matched back into the film's pictures
};

// Which field of a picture comes first in time. Auto: what each picture
// says (top first when it says nothing).
enum class FieldParity { Auto, TopFirst, BottomFirst };

struct PictureTreatment {
    FieldTreatment fields = FieldTreatment::Keep;
    FieldParity parity = FieldParity::Auto;
    // Edges cut off every picture, in its pixels, each even.
    media::Bands crop;
    // The frame rate of the treated pictures where it is not the stream's
    // (telecined film: four pictures of every five); 0 for the stream's.
    int32_t rateNum = 0;
    int32_t rateDen = 0;

    bool None() const { return fields == FieldTreatment::Keep && crop.None() && rateNum == 0; }
    bool operator==(const PictureTreatment&) const = default;
};

// The libavfilter chain (its text form) that treats the fields; empty when
// they are kept. One picture comes out for every picture that goes in,
// except in field matching, which drops the one picture in five that the
// telecine made up.
std::string FilterChainOf(const PictureTreatment& treatment);

}  // namespace source
