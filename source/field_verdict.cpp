#include "source/field_verdict.h"

namespace source {

namespace {

// The detector decides only over this many pictures with a verdict; fewer
// (a still or black stretch) leave the pictures as they are.
constexpr int32_t kLeastVerdicts = 8;
// 3:2 pulldown repeats a field in two pictures of every five (40 %); film
// with little motion hides some of them, so a fifth is enough, given at
// least this many.
constexpr int32_t kLeastRepeats = 4;
constexpr int32_t kRepeatShareDivisor = 5;
// Soft telecine marks two pictures of every four to repeat a field.
constexpr int32_t kRepeatMarkDivisor = 4;

// Telecine turns 23.976 pictures a second into 29.97 (or 24 into 30).
bool TelecineRate(int32_t num, int32_t den) {
    if (num <= 0 || den <= 0) return false;
    const double rate = static_cast<double>(num) / den;
    return rate > 29.9 && rate < 30.1;
}

FieldParity OrderOf(int32_t topFirst, int32_t bottomFirst) {
    return bottomFirst > topFirst ? FieldParity::BottomFirst : FieldParity::TopFirst;
}

}  // namespace

FieldCounts& FieldCounts::operator+=(const FieldCounts& o) {
    pictures += o.pictures;
    marked += o.marked;
    markedBottomFirst += o.markedBottomFirst;
    repeatMarked += o.repeatMarked;
    topFirst += o.topFirst;
    bottomFirst += o.bottomFirst;
    progressive += o.progressive;
    undetermined += o.undetermined;
    repeatedTop += o.repeatedTop;
    repeatedBottom += o.repeatedBottom;
    return *this;
}

FieldVerdict JudgeFields(const FieldCounts& c, int32_t rateNum, int32_t rateDen) {
    const bool telecineRate = TelecineRate(rateNum, rateDen);
    const int32_t looked = c.topFirst + c.bottomFirst + c.progressive + c.undetermined;
    const int32_t repeated = c.repeatedTop + c.repeatedBottom;
    if (telecineRate && repeated >= kLeastRepeats && repeated * kRepeatShareDivisor >= looked) {
        // The field order: the decoder's where it marks one, else the detector's.
        const FieldParity order = c.marked > 0 ? OrderOf(c.marked - c.markedBottomFirst, c.markedBottomFirst)
                                               : OrderOf(c.topFirst, c.bottomFirst);
        return {FieldKind::Telecined, order};
    }
    if (telecineRate && c.pictures > 0 && c.repeatMarked * kRepeatMarkDivisor >= c.pictures)
        return {FieldKind::SoftTelecined, FieldParity::Auto};
    if (c.marked > 0) return {FieldKind::Marked, FieldParity::Auto};
    const int32_t interlaced = c.topFirst + c.bottomFirst;
    if (interlaced >= kLeastVerdicts && interlaced > c.progressive)
        return {FieldKind::Interlaced, OrderOf(c.topFirst, c.bottomFirst)};
    return {FieldKind::Progressive, FieldParity::Auto};
}

}  // namespace source
