/*
 * Decides how a video's pictures are treated before encoding: how their fields are handled
 * (deinterlacing, or removing telecine at the film's rate), how they are cropped, and the words
 * that tell the user. ChoosePictures probes the source only when a setting needs a look at its
 * pictures. DecidePictures then combines the settings with whatever the probe found. An explicit
 * crop that leaves fewer than two pixels either way ends as a failure instead of a treatment.
 * InputCropRefusal applies the same crop check using the input file's own size.
 */
#include "convert/picture_choice.h"

#include <climits>

extern "C" {
#include <libavutil/rational.h>
}

namespace engine {

namespace {

// A crop leaves at least this many pixels each way.
constexpr int32_t kLeastCroppedSide = 2;

using settings::CropMode;
using settings::DeinterlaceMode;
using source::FieldKind;
using source::FieldTreatment;

// The rate of the film inside telecined pictures: four of every five.
void FilmRate(const source::PictureFindings& found, source::PictureTreatment& t) {
    // For example, 30000/1001 times 4/5 is 120000/5005, which reduces to 24000/1001.
    int num = 0, den = 0;
    av_reduce(&num, &den, int64_t{found.rateNum} * 4, int64_t{found.rateDen} * 5, INT_MAX);
    t.rateNum = num;
    t.rateDen = den;
}

void ChooseFields(DeinterlaceMode mode, const std::optional<source::PictureFindings>& found,
                  source::PictureTreatment& t) {
    // Off leaves the treatment at its defaults: no field handling and a rate of 0, which keeps the
    // source's rate.
    if (mode == DeinterlaceMode::Off) return;
    if (mode == DeinterlaceMode::On) {
        // Top field first unless the stream says otherwise.
        t.fields = FieldTreatment::DeinterlaceAll;
        t.parity = found ? found->streamOrder : source::FieldParity::Auto;
        return;
    }
    // Auto without findings changes nothing.
    if (!found) return;
    const source::FieldVerdict verdict = source::JudgeFields(found->fields, found->rateNum, found->rateDen);
    switch (verdict.kind) {
        case FieldKind::Telecined:
            t.fields = FieldTreatment::MatchFields;
            t.parity = verdict.parity;
            FilmRate(*found, t);
            break;
        // The fields are left as they are; only the output rate becomes the film's.
        case FieldKind::SoftTelecined: FilmRate(*found, t); break;
        // Only the pictures the stream flags as interlaced are deinterlaced.
        case FieldKind::Marked: t.fields = FieldTreatment::DeinterlaceMarked; break;
        case FieldKind::Interlaced:
            t.fields = FieldTreatment::DeinterlaceAll;
            t.parity = verdict.parity;
            break;
        case FieldKind::Progressive: break;
    }
}

std::string Words(const source::PictureTreatment& t) {
    std::string words;
    // Deinterlacing is named in preference to telecine removal, which shows only as a set rate; a
    // crop is appended, as in "deinterlaced, cropped 8:8:0:0".
    if (t.fields == FieldTreatment::DeinterlaceMarked || t.fields == FieldTreatment::DeinterlaceAll)
        words = "deinterlaced";
    else if (t.rateNum != 0)
        words = "telecine removed";
    if (!t.crop.None()) words += (words.empty() ? "" : ", ") + std::string("cropped ") + CropText(t.crop);
    return words;
}

std::string Unseen(const std::string& why) { return "could not look at the pictures: " + why; }

}  // namespace

// The edges are given in the order top, bottom, left, right.
std::string CropText(const media::Bands& e) {
    return std::to_string(e.top) + ":" + std::to_string(e.bottom) + ":" + std::to_string(e.left) + ":" +
           std::to_string(e.right);
}

std::optional<std::string> CropRefusal(const media::Bands& e, media::PictureSize whole) {
    if (e.top < 0 || e.bottom < 0 || e.left < 0 || e.right < 0) return "the crop " + CropText(e) + " is not a crop";
    // For example, a 720x480 picture with left 360 and right 359 keeps 1 pixel across and is
    // refused.
    if (whole.width - e.left - e.right >= kLeastCroppedSide && whole.height - e.top - e.bottom >= kLeastCroppedSide)
        return std::nullopt;
    return "the crop " + CropText(e) + " leaves nothing of the " + std::to_string(whole.width) + "x" +
           std::to_string(whole.height) + " picture";
}

std::optional<std::string> InputCropRefusal(const media::Bands& edges, const std::string& inputPath) {
    const std::optional<media::PictureSize> whole = source::PictureSizeOf(inputPath);
    // When the input's size cannot be read, the crop is not refused here.
    if (!whole) return std::nullopt;
    return CropRefusal(edges, *whole);
}

PictureChoice DecidePictures(const settings::VideoJobParams& v, media::PictureSize whole,
                             const std::optional<source::PictureFindings>& found) {
    PictureChoice choice;
    source::PictureTreatment& t = choice.treatment;
    ChooseFields(v.deinterlace, found, t);
    // A refused explicit crop returns the choice with its failure and no words, though the field
    // treatment is already set.
    if (v.crop == CropMode::Explicit) {
        if (std::optional<std::string> refusal = CropRefusal(v.cropEdges, whole)) {
            choice.failure = *refusal;
            return choice;
        }
        t.crop = v.cropEdges;
    } else if (v.crop == CropMode::Auto && found && found->size == whole) {
        t.crop = found->borders;
    }
    choice.words = Words(t);
    // Asked to look, and the look saw nothing: the pictures stay as they
    // are, and the user is told why.
    const bool looked = v.deinterlace == DeinterlaceMode::Auto || v.crop == CropMode::Auto;
    if (looked && found && !found->unseen.empty())
        choice.words += (choice.words.empty() ? "" : ", ") + Unseen(found->unseen);
    return choice;
}

PictureChoice ChoosePictures(const std::string& inputPath, std::shared_ptr<const media::DiscTitle> title,
                             const settings::VideoJobParams& v, media::PictureSize whole) {
    source::ProbeRequest what;
    // The probe is asked for fields only under Auto deinterlacing, and for borders only under Auto
    // cropping.
    what.fields = v.deinterlace == DeinterlaceMode::Auto;
    what.borders = v.crop == CropMode::Auto;
    // On: the stream's own field order, from the same look.
    const bool look = what.fields || what.borders || v.deinterlace == DeinterlaceMode::On;
    // Without a look there are no findings, so On deinterlaces with the field order left to Auto.
    if (!look) return DecidePictures(v, whole, std::nullopt);
    const std::optional<source::PictureFindings> found = source::ProbePictures(inputPath, what, std::move(title));
    PictureChoice choice = DecidePictures(v, whole, found);
    // When the probe returned nothing although fields or borders were asked for, the user is told,
    // unless the choice already failed. With On alone, missing findings just leave the field order
    // on Auto.
    if (!found && (what.fields || what.borders) && choice.failure.empty())
        choice.words += (choice.words.empty() ? "" : ", ") + Unseen("its picture stream cannot be decoded");
    return choice;
}

}  // namespace engine
