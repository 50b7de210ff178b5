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
// film.srt: not a subtitle file"); the file converts without them.
std::unique_ptr<subtitles::SubtitleBurner> OpenBurnedSubtitles(const source::MediaSource& source,
                                                               const media::TrackRequest& request,
                                                               const subtitles::OutputFrame& frame,
                                                               const std::function<bool()>& stopped,
                                                               std::string* warning);

// Width over height of one output pixel on the player's screen.
double OutputPixelAspect(const settings::VideoJobParams& video);

}  // namespace engine
