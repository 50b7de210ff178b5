/*
 * Picks and opens the subtitles one file burns into its pictures, and gives two small computations
 * the picture path uses while drawing them. OpenBurnedSubtitles gathers the input's streams and
 * any subtitle files beside it, lets ChooseSubtitles pick, then opens a SubtitleBurner on the
 * pick. Every refusal or failure comes back as a warning for the user. SubtitleTime and
 * OutputPixelAspect keep no state.
 */
#include "convert/burned_subtitles.h"

#include <cmath>
#include <filesystem>

#include "convert/worker_steps.h"
#include "source/stream_choice.h"
#include "subtitles/event_bounds.h"

namespace engine {

std::unique_ptr<subtitles::SubtitleBurner> OpenBurnedSubtitles(const source::MediaSource& source,
                                                               const media::TrackRequest& request,
                                                               const subtitles::OutputFrame& frame,
                                                               const std::function<bool()>& stopped,
                                                               std::string* warning) {
    source::TrackList tracks = source.tracks();
    // Subtitle files beside the input are looked for only when subtitles are wanted and the source
    // has no title.
    if (request.preferences.subtitles != media::SubtitleMode::None && !source.title())
        tracks.sidecars = source::SidecarFilesOf(source.sourcePath());
    const source::StreamFacts* sound = source.soundStream();
    const source::SubtitlePick pick =
        source::ChooseSubtitles(tracks, request, sound != nullptr ? sound->language : std::string());
    if (!pick.refusal.empty()) {
        if (warning != nullptr) *warning = "without subtitles: " + pick.refusal;
        return nullptr;
    }
    if (pick.kind == source::SubtitlePick::Kind::None) {
        // Asked to burn whatever there is, and there is nothing.
        if (request.preferences.subtitles == media::SubtitleMode::Burn &&
            request.choice.subtitles == media::TrackChoice::Subtitles::Automatic && warning != nullptr)
            *warning = "no subtitles to burn";
        return nullptr;
    }

    subtitles::StreamLocation where;
    std::string name;
    if (pick.kind == source::SubtitlePick::Kind::File) {
        where.path = pick.file;
        name = std::filesystem::path(pick.file).filename().string();
    } else {
        where.path = source.sourcePath();
        where.title = source.title();
        where.streamIndex = pick.streamIndex;
        where.offset = source.startOffset();
        // The stream whose index matches names the track by its number; with no match the name
        // stays empty.
        for (const source::StreamFacts& stream : tracks.subtitles)
            if (stream.index == pick.streamIndex) name = "subtitle track " + std::to_string(stream.number);
    }
    media::ResultOr<std::unique_ptr<subtitles::SubtitleBurner>> burner =
        subtitles::SubtitleBurner::Open(where, frame, pick.forcedOnly, stopped);
    // A failed open and a successful one with events left out set different warnings, so at most
    // one applies.
    if (!burner.ok() && warning != nullptr) *warning = "without subtitles: " + name + ": " + burner.result.reason;
    if (burner.ok() && burner.value->leftOut() > 0 && warning != nullptr) {
        const int64_t n = burner.value->leftOut();
        *warning = std::to_string(n) + (n == 1 ? " subtitle" : " subtitles") + " left out: more than " +
                   std::to_string(subtitles::kMostEventsAtOnce) + " at once";
    }
    return std::move(burner.value);
}

// With frameDuration 1000 and slotTime 5000, pictureTime 5600 is 600 apart and is used; 3800 is
// 1200 apart, so 5000 is used.
int64_t SubtitleTime(int64_t slotTime, int64_t pictureTime, double frameDuration) {
    const double apart = std::abs(static_cast<double>(pictureTime) - static_cast<double>(slotTime));
    return apart < frameDuration ? pictureTime : slotTime;
}

double OutputPixelAspect(const settings::VideoJobParams& video) {
    const Aspect display = AspectAt(video.displayAspect);
    // A missing display aspect or size falls back to square pixels. Example: 16:9 at 720x480 gives
    // (16/9)/1.5 ≈ 1.185.
    if (display.y <= 0 || video.width <= 0 || video.height <= 0) return 1.0;
    return (static_cast<double>(display.x) / display.y) / (static_cast<double>(video.width) / video.height);
}

}  // namespace engine
