/*
 * Prepares and then tells what a converted movie says about itself. Prepare runs once before the
 * pass: it reads the source's tags and cover and stores the facts, the fitted cover (framed RGB
 * for the PSP, JPEG bytes for the iPod), the time at which a video picture is due, the program
 * line and the date. The enabled_ flag it sets gates every later call. During the pass, PictureDue
 * picks the moment, and TakeThumbnail or TakePicture, each for its own device, records that
 * picture once through pictureTaken_. Tags then builds the movie's tags from the stored facts.
 */
#include "convert/movie_tagging.h"

#include <sys/stat.h>

#include <ctime>
#include <exception>
#include <filesystem>

#include "convert/file_tags.h"

namespace engine {

namespace {

// The date the movie gives the PSP: when its source was last written (so
// that the same source gives the same movie), "YYYY/MM/DD HH:MM:SS" in
// local time; now when that cannot be read.
std::string DateOf(const std::string& inputPath) {
    struct stat st {};
    // A source whose time cannot be read takes the current time, so its date differs from run to
    // run. A failed localtime_r or strftime gives an empty date; the 19 characters of the format
    // fit in 32 bytes.
    const std::time_t when = ::stat(inputPath.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return {};
    char text[32];
    return std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local) ? text : "";
}

}  // namespace

void MovieTagging::Prepare(const std::string& inputPath, std::string_view name, const FactEdits& edits,
                           settings::DeviceKind device,
                           int64_t sourceDuration) {
    // These are reset first, so an early return or an exception leaves tagging off with no stale
    // note.
    enabled_ = false;
    note_.clear();
    if (edits.noTags) return;
    try {
        device_ = device;
        const FileTags tags = ReadFileTags(inputPath);
        facts_ = FindFacts(tags.texts, name, edits);
        const bool psp = device == settings::DeviceKind::Psp;
        if (tags.cover) {
            // The cover is fitted to the PSP's thumbnail size or to the iPod's 320x240.
            const media::PictureSize box = psp ? media::PictureSize{kThumbWidth, kThumbHeight} : kIpodPictureBox;
            const Cover cover = DecodedCover(tags.cover->bytes, tags.cover->codec, box);
            note_ = cover.note;
            if (cover.picture) {
                // The PSP keeps the cover as RGB framed to the full thumbnail size, for
                // WriteThumbnail to compress later. The iPod's cover is compressed at once at
                // quality 90.
                if (psp) cover_ = Framed(*cover.picture, box);
                else facts_.picture = JpegBytes(*cover.picture, kPictureQuality);
                // Taking the cover blocks a video picture later. For the iPod this happens only
                // when the JPEG came out, so a failed compression, or a cover left out as too
                // large, lets the video picture be taken instead.
                pictureTaken_ = psp || !facts_.picture.empty();
            }
        }
        // The duration is in ticks: a source of 600 seconds gives its picture at 60 seconds, and
        // an unknown or zero duration gives 10 seconds.
        pictureTime_ = sourceDuration > 0 ? sourceDuration / kPictureShare : kPictureTimeOfUnknown;
        const settings::DeviceProfile& profile = psp ? settings::PspProfile() : settings::IpodProfile();
        program_ = std::string(profile.programName) + " " + PELICAST_VERSION;
        date_ = DateOf(inputPath);
        enabled_ = true;
    } catch (const std::exception&) {
        enabled_ = false;  // the file says nothing, and converts as ever
    }
}

bool MovieTagging::WriteThumbnail(int descriptor, const RawPicture& first) const {
    // cover_ is set only for the PSP; otherwise, or when tagging is off, the thumbnail is the
    // first picture's.
    if (enabled_ && cover_) return WriteJpeg(descriptor, cover_->rgb.data(), cover_->size.width, cover_->size.height);
    return engine::WriteThumbnail(descriptor, first);
}

bool MovieTagging::PictureDue(int64_t slotTime) const {
    return enabled_ && !pictureTaken_ && slotTime >= pictureTime_;
}

void MovieTagging::TakeThumbnail(int descriptor, const RawPicture& raw) {
    // pictureTaken_ is set even when there is no descriptor or the write fails, so no later
    // picture is tried.
    if (!enabled_ || pictureTaken_ || device_ != settings::DeviceKind::Psp) return;
    pictureTaken_ = true;
    // Written over the first picture's; a picture that cannot be written
    // leaves that one.
    if (descriptor >= 0) engine::WriteThumbnail(descriptor, raw);
}

void MovieTagging::TakePicture(const uint8_t* picture, media::PictureLayout layout, media::PictureSize size) {
    // Marked as taken before scaling, so a picture that fails to scale or compress is not retried
    // with a later one; the movie is then left without a picture.
    if (!enabled_ || pictureTaken_ || device_ != settings::DeviceKind::Ipod || picture == nullptr) return;
    pictureTaken_ = true;
    try {
        // FitWithin keeps the shape: a 1920x1080 picture is scaled to 320x180.
        if (std::optional<RgbPicture> rgb = ScaledRgb(picture, layout, size, FitWithin(size, kIpodPictureBox)))
            facts_.picture = JpegBytes(*rgb, kPictureQuality);
    } catch (const std::exception&) {
        facts_.picture.clear();
    }
}

std::optional<mp4::MovieTags> MovieTagging::Tags() const {
    if (!enabled_) return std::nullopt;
    try {
        // An exception while building the tags gives no tags rather than a failed conversion.
        return TagsOf();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

mp4::MovieTags MovieTagging::TagsOf() const {
    mp4::MovieTags tags;
    tags.program = program_;
    // The PSP gets only the program, a one-line title and the date; its picture travels as the
    // thumbnail, not in the tags.
    if (device_ == settings::DeviceKind::Psp) {
        tags.title = DisplayLine(facts_);
        tags.date = date_;
        return tags;
    }
    tags.title = ListTitle(facts_);
    if (facts_.kind == FileKind::TvShow) {
        tags.kind = mp4::MovieKind::TvShow;
        tags.show = facts_.show;
        tags.season = facts_.season;
        tags.episode = facts_.episode;
        tags.episodeId = facts_.episodeId;
        tags.sortShow = facts_.sortShow;
    }
    tags.sortTitle = facts_.sortTitle;
    tags.cover = facts_.picture;
    return tags;
}

}  // namespace engine
