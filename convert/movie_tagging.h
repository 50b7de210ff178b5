// What the worker has a file say about itself: the facts found for it,
// and its picture. The picture is the source's cover art when it has one
// that decodes, else a picture of the video about a tenth of the way in,
// taken in the final pass as that picture goes by: for the iPod, as the
// encoder takes it, fitted within 320x240 and written into the movie; for
// the PSP, as its thumbnail (the thumbnail of the first picture is
// replaced by it). Nothing here fails a conversion: whatever goes wrong
// leaves that part out.
//
//   tagging.Prepare(job.inputPath, job.factEdits, job.device, sourceDuration);
//   tagging.WriteThumbnail(descriptor, first);      // PSP, first picture
//   if (tagging.PictureDue(slotTime)) { tagging.TakeThumbnail(descriptor, raw); tagging.TakePicture(...); }
//   if (auto tags = tagging.Tags()) writer.SetTags(*tags);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/file_facts.h"
#include "convert/file_picture.h"
#include "convert/thumbnail_writer.h"
#include "media/ticks.h"
#include "mp4/movie_tags.h"
#include "settings/settings.h"

namespace engine {

// Where the picture of the video is taken: this share of the source's
// duration, or this time when the duration is unknown.
inline constexpr int64_t kPictureShare = 10;  // one tenth
inline constexpr int64_t kPictureTimeOfUnknown = 10 * media::kTicksPerSecond;
// The quality of the iPod's picture.
inline constexpr int kPictureQuality = 90;

class MovieTagging {
public:
    // Finds the facts of `inputPath` (its tags and its name) with the
    // user's edits; with edits that ask for no tags, nothing is ever told.
    void Prepare(const std::string& inputPath, std::string_view name, const FactEdits& edits, settings::DeviceKind device,
                 int64_t sourceDuration);

    // PSP: the first picture's thumbnail (the cover's when there is one).
    // Whether a file was written.
    bool WriteThumbnail(int descriptor, const RawPicture& first) const;

    // Whether the picture shown at `slotTime` is the one to take (once).
    bool PictureDue(int64_t slotTime) const;
    // PSP: the thumbnail again, of the picture now due, as the source gave it.
    void TakeThumbnail(int descriptor, const RawPicture& raw);
    // iPod: the picture now due (or the last one, at the end), as the
    // encoder takes it: rows from the top.
    void TakePicture(const uint8_t* picture, media::PictureLayout layout, media::PictureSize size);

    // What the movie is to say; nothing when the edits ask for no tags.
    std::optional<mp4::MovieTags> Tags() const;

    const FileFacts& facts() const { return facts_; }
    // What the user should know of the file's picture after Prepare (a
    // cover too large to be used); empty when nothing.
    const std::string& note() const { return note_; }

private:
    mp4::MovieTags TagsOf() const;

    bool enabled_ = false;
    settings::DeviceKind device_ = settings::DeviceKind::Ipod;
    FileFacts facts_;
    std::optional<RgbPicture> cover_;  // PSP: the cover, for its thumbnail
    int64_t pictureTime_ = 0;
    bool pictureTaken_ = false;
    std::string program_;
    std::string date_;
    std::string note_;
};

}  // namespace engine
