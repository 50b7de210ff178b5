#include "source/picture_treatment.h"

namespace source {

namespace {

const char* ParityName(FieldParity parity) {
    switch (parity) {
        case FieldParity::TopFirst: return "tff";
        case FieldParity::BottomFirst: return "bff";
        default: return "auto";
    }
}

// bwdif: one picture out for each picture in (send_frame), from the first
// field's time; `deint` says which pictures it deinterlaces, the others
// pass as they are.
std::string Deinterlacer(FieldParity parity, const char* deint) {
    return std::string("bwdif=mode=send_frame:parity=") + ParityName(parity) + ":deint=" + deint;
}

}  // namespace

std::string FilterChainOf(const PictureTreatment& treatment) {
    switch (treatment.fields) {
        case FieldTreatment::DeinterlaceMarked: return Deinterlacer(FieldParity::Auto, "interlaced");
        case FieldTreatment::DeinterlaceAll: return Deinterlacer(treatment.parity, "all");
        case FieldTreatment::MatchFields:
            // fieldmatch marks the pictures it could not match as interlaced
            // (a scene change between the fields); those are deinterlaced.
            // decimate then drops the duplicate of every five.
            return std::string("fieldmatch=order=") + ParityName(treatment.parity) + "," +
                   Deinterlacer(treatment.parity, "interlaced") + ",decimate";
        default: return {};
    }
}

}  // namespace source
