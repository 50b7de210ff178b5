// Whether a file's pictures are progressive, interlaced or telecined film,
// from what was counted over a sample of its pictures: the decoder's marks
// and the verdicts of libavfilter's field detector (idet).
#pragma once

#include <cstdint>

#include "source/picture_treatment.h"

namespace source {

struct FieldCounts {
    int32_t pictures = 0;           // pictures looked at
    int32_t marked = 0;             // of them, marked interlaced by the decoder
    int32_t markedBottomFirst = 0;  // of those, with the bottom field first
    int32_t repeatMarked = 0;       // marked to show a field again (soft telecine)
    // The detector's verdict on each picture, over the pictures around it.
    int32_t topFirst = 0;
    int32_t bottomFirst = 0;
    int32_t progressive = 0;
    int32_t undetermined = 0;
    // Pictures whose top or bottom field repeats the previous picture's.
    int32_t repeatedTop = 0;
    int32_t repeatedBottom = 0;

    FieldCounts& operator+=(const FieldCounts& other);
};

enum class FieldKind {
    Progressive,
    Marked,         // the decoder marks pictures as interlaced
    Interlaced,     // unmarked, but the detector finds the pictures interlaced
    Telecined,      // 3:2 pulldown woven into the pictures (hard telecine)
    SoftTelecined,  // film pictures marked to repeat fields (soft telecine)
};

struct FieldVerdict {
    FieldKind kind = FieldKind::Progressive;
    FieldParity parity = FieldParity::Auto;  // Interlaced and Telecined: the field order found
};

// The verdict for a stream of `rateNum`/`rateDen` pictures a second
// (0/0 when it states none).
FieldVerdict JudgeFields(const FieldCounts& counts, int32_t rateNum, int32_t rateDen);

}  // namespace source
