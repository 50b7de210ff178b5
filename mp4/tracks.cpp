#include "mp4/tracks.h"

#include <algorithm>

namespace mp4 {
namespace {

__extension__ typedef __int128 Wide;

// `units` of a track's time scale in movie time units, rounded up.
int64_t ToMovieUnits(int64_t units, int32_t timeScale) {
    if (timeScale <= 0) return 0;
    Wide scaled = Wide{units} * kMovieTimeScale;
    return static_cast<int64_t>((scaled + timeScale - 1) / timeScale);
}

}  // namespace

int64_t MovieDuration(const Mp4Track& track) { return ToMovieUnits(track.duration, track.timeScale); }

int64_t PresentedDuration(const Mp4Track& track) {
    if (!track.HasEdit()) return MovieDuration(track);
    const int64_t after = std::max<int64_t>(0, track.duration - track.editMediaTime);
    return ToMovieUnits(std::min(track.editLength, after), track.timeScale);
}

}  // namespace mp4
