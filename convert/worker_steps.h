// The conversion worker's own decisions, as pure functions: how the job's
// parameters are resolved against the source, where the black bars go, the
// output frame-slot clock, silence for gaps in the sound, progress and the
// end padding.
#pragma once

#include <cstdint>
#include <optional>

#include "media/picture_layout.h"
#include "media/ticks.h"
#include "settings/settings.h"

namespace engine {

inline constexpr int64_t kDefaultDuration = 20'000'000'000;    // 2000 s, when unknown
inline constexpr int32_t kFallbackRateNum = 25;
inline constexpr int32_t kFallbackRateDen = 1;
inline constexpr int32_t kLowestDetectedRate = 10;
inline constexpr int32_t kHighestSameRate = 30;               // frames a second
inline constexpr int32_t kLowestSampleRate = 24000;
inline constexpr int32_t kMaxChannels = 2;
inline constexpr int32_t kDefaultAudioKbps = 128;
inline constexpr int64_t kSilenceThreshold = 200'000;          // 20 ms
inline constexpr int32_t kProgressCeiling = 99;

// Output size: 0 takes the source's.
void ResolveSize(settings::VideoJobParams& v, int32_t sourceWidth, int32_t sourceHeight);

// "Same as input" (numerator 0) takes the detected rate; a detected rate
// with denominator 0 or below 10 frames a second gives 25/1. A detected rate
// above 30 frames a second is divided by the smallest whole number that
// brings it to 30 or below (50 -> 25, 59.94 -> 29.97, 120 -> 30, 48 -> 24):
// the players' levels allow no more, and the frame-slot clock then drops
// pictures evenly. A rate the user chose stays.
void ResolveFrameRate(settings::VideoJobParams& v, int32_t detectedNum, int32_t detectedDen);

// Sound parameters against the source: rate 0 -> source, channels 0 ->
// source, more than 2 -> 2, rate below 24000 -> 24000, a rate the AAC
// encoder does not take -> the nearest one it takes, bitrate 0 -> 128,
// always planar float samples (what the sound encoder takes).
void ResolveAudio(settings::AudioJobParams& a, int32_t sourceRate, int32_t sourceChannels);

// The aspect ratio at a table position (4:3, 16:9, 1.85:1, 2.35:1).
struct Aspect {
    float x = 0, y = 0;
};
Aspect AspectAt(int32_t position);

// Bars that fit the source shape into the display shape of a
// `width` x `height` output. `pictureAspect` is the source's own picture
// shape when its header gives one; it overrides `sourceAspect`.
media::Bands ComputeBars(int32_t width, int32_t height, int32_t displayAspect, int32_t sourceAspect,
                 std::optional<std::pair<uint32_t, uint32_t>> pictureAspect);

// The shape of the part `kept` cut out of a `whole` picture whose shape the
// "source aspect" setting states (when the file states none): the pixels
// keep their shape, so a 16:9 picture cut to its middle three quarters is
// 4:3. Its width and height in lowest terms.
std::pair<uint32_t, uint32_t> CroppedShape(int32_t sourceAspect, media::PictureSize whole, media::PictureSize kept);

// The output clock: slot k starts at k x frame duration (ticks, truncated).
double FrameDuration(int32_t frameRateNum, int32_t frameRateDen);
int64_t SlotTime(uint32_t framesOut, double frameDuration);

// Whether the held picture belongs to a slot before the one at `slotTime`.
// Slot k shows the first picture that starts at or after its time; a picture
// up to an eighth of a frame early still counts as on time, since containers
// round their times (Matroska to the millisecond: at 29.97 fps picture 1 is
// stamped 33 ms against a slot at 33.37 ms) and a strict comparison would
// drop such a picture and show the next one twice.
bool PictureIsPast(int64_t slotTime, int64_t pictureTime, double frameDuration);

// Percentage of `reached` in `duration`, at most 99.
int32_t ProgressPercent(int64_t reached, int64_t duration);

// Time of the sound handed on so far.
int64_t ConsumedTime(uint64_t samplesConsumed, int32_t channels, int32_t rate);

// Samples (all channels) of silence to insert before a block that starts at
// `soundTime` when `consumedTime` has been handed on: 0 for a gap of 20 ms or
// less or for early sound; otherwise the gap, rounded up to whole sample
// frames.
uint64_t SilenceSamples(int64_t soundTime, int64_t consumedTime, int32_t rate, int32_t channels);

// Whether the end padding adds one more picture: while the video is shorter
// than `target` minus one frame. A target of 0 pads nothing.
bool NeedsPadding(uint32_t framesOut, double frameDuration, int64_t target);

// How far past the end of what was read the video may be padded.
inline constexpr int64_t kPaddingSlack = 10 * media::kTicksPerSecond;

// The time the video is padded to: the source's duration when known, but
// never more than kPaddingSlack past `readEnd` (the end of the last picture
// or sound read: a duration stated by a damaged or restarted clock must
// not turn into hours of one repeated picture); when unknown, the end of
// the sound handed on (0 without sound: no padding).
int64_t PaddingTarget(int64_t sourceDuration, int64_t soundEnd, int64_t readEnd);

}  // namespace engine
