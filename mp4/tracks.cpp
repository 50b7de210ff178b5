#include "mp4/tracks.h"

namespace mp4 {

int64_t MovieDuration(const Mp4Track& track) {
    __extension__ typedef __int128 Wide;
    if (track.timeScale <= 0) return 0;
    Wide scaled = Wide{track.duration} * kMovieTimeScale;
    return static_cast<int64_t>((scaled + track.timeScale - 1) / track.timeScale);
}

}  // namespace mp4
