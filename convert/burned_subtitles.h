// The subtitles one file's conversion draws into its pictures: chosen by
// the job's track request among the input's own subtitle streams and the
// subtitle files beside it, and opened for the output's pictures.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "media/track_choice.h"
#include "settings/settings.h"
#include "source/media_source.h"
#include "subtitles/subtitle_burner.h"

namespace engine {

// Nothing when no subtitles are asked for, or when those chosen cannot be
// had: `warning` then says why, in words for the user ("without subtitles:
// film.srt: not a subtitle file", or "no subtitles to burn" when any were
// to be burnt and the file has none); the file converts without them.
// `warning` also tells of subtitles left out for showing with too many
// others at once.
std::unique_ptr<subtitles::SubtitleBurner> OpenBurnedSubtitles(const source::MediaSource& source,
                                                               const media::TrackRequest& request,
                                                               const subtitles::OutputFrame& frame,
                                                               const std::function<bool()>& stopped,
                                                               std::string* warning);

// The time whose subtitles an output picture shows (ticks on the output's
// clock): the time of the source picture it shows, which lies within a
// frame of the picture's own slot (`slotTime`) and may fall on either side
// of it; the slot's time when the picture is farther from it (a picture
// held over a gap in the source, or at its end), so that the subtitles
// still change on time while one picture stands.
int64_t SubtitleTime(int64_t slotTime, int64_t pictureTime, double frameDuration);

// Width over height of one output pixel on the player's screen.
double OutputPixelAspect(const settings::VideoJobParams& video);

}  // namespace engine
