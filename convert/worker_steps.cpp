/*
 * Fills the job's unset video and audio parameters from what the source reports, and computes the
 * numbers the worker steps by: black bars, the shape left after cropping, the output frame-slot
 * clock, progress, silence for gaps in the sound, and how far the end is padded. Every function is
 * pure and stands alone. Times are in media ticks. The slot functions all take the frame duration
 * that FrameDuration derives from the resolved rate.
 */
#include "convert/worker_steps.h"

#include <cstdlib>
#include <numeric>

namespace engine {

void ResolveSize(settings::VideoJobParams& v, int32_t sourceWidth, int32_t sourceHeight) {
    if (v.width == 0) v.width = sourceWidth;
    if (v.height == 0) v.height = sourceHeight;
}

void ResolveFrameRate(settings::VideoJobParams& v, int32_t detectedNum, int32_t detectedDen) {
    // A nonzero numerator is a rate the user chose, and it stays as it is, denominator included.
    if (v.frameRateNum != 0) return;
    // The zero denominator is tested first, so the division never runs on it. The division is
    // whole-number: 9999/1000 gives 9 and falls back, while 24000/1001 gives 23 and is kept.
    if (detectedDen == 0 || detectedNum / detectedDen < kLowestDetectedRate) {
        v.frameRateNum = kFallbackRateNum;
        v.frameRateDen = kFallbackRateDen;
        return;
    }
    int64_t num = detectedNum;
    int64_t den = detectedDen;
    // The divisor is the ceiling of the rate over 30, so the result is at most 30. For 60000/1001
    // the divisor is (60000 + 30029) / 30030 = 2, so den becomes 2002, and after the gcd of 2 the
    // rate is 30000/1001. For 120/1 the divisor is 4, giving 30/1.
    if (num > kHighestSameRate * den) {
        const int64_t divisor = (num + kHighestSameRate * den - 1) / (kHighestSameRate * den);
        den *= divisor;
        const int64_t common = std::gcd(num, den);
        num /= common;
        den /= common;
    }
    // Only the denominator grows, so only it can outgrow int32_t. Such a rate falls back to 25/1
    // rather than being truncated.
    if (den > INT32_MAX) {
        v.frameRateNum = kFallbackRateNum;
        v.frameRateDen = kFallbackRateDen;
        return;
    }
    v.frameRateNum = static_cast<int32_t>(num);
    v.frameRateDen = static_cast<int32_t>(den);
}

void ResolveAudio(settings::AudioJobParams& a, int32_t sourceRate, int32_t sourceChannels) {
    if (a.sampleRate == 0) a.sampleRate = sourceRate;
    if (a.channels == 0) a.channels = sourceChannels;
    if (a.channels > kMaxChannels) a.channels = kMaxChannels;
    // Raising the rate to 24000 happens before the search. So a low source rate ends at 24000, and
    // anything above 96000 ends at 96000.
    if (a.sampleRate < kLowestSampleRate) a.sampleRate = kLowestSampleRate;
    // The AAC encoder takes only the standard rates: an odd source rate
    // (37800 Hz, 44056 Hz, ...) becomes the nearest of them.
    static constexpr int32_t kAacRates[] = {24000, 32000, 44100, 48000, 64000, 88200, 96000};
    int32_t nearest = kAacRates[0];
    // Strict less-than keeps the lower rate on a tie. 37800 is 5800 from 32000 and 6300 from
    // 44100, so it becomes 32000.
    for (int32_t r : kAacRates)
        if (std::abs(r - a.sampleRate) < std::abs(nearest - a.sampleRate)) nearest = r;
    a.sampleRate = nearest;
    if (a.bitrateKbps == 0) a.bitrateKbps = kDefaultAudioKbps;
}

Aspect AspectAt(int32_t position) {
    switch (position) {
        case 1: return {16.0f, 9.0f};
        case 2: return {1.85f, 1.0f};
        case 3: return {2.35f, 1.0f};
        // Any other position, 0 and negatives included, gives 4:3.
        default: return {4.0f, 3.0f};
    }
}

media::Bands ComputeBars(int32_t width, int32_t height, int32_t displayAspect, int32_t sourceAspect,
                 std::optional<std::pair<uint32_t, uint32_t>> pictureAspect) {
    Aspect source;
    // A header shape is used even when the two settings agree. Only without one do equal positions
    // mean no bars.
    if (pictureAspect) {
        source = {static_cast<float>(pictureAspect->first), static_cast<float>(pictureAspect->second)};
    } else if (displayAspect == sourceAspect) {
        return {};
    } else {
        source = AspectAt(sourceAspect);
    }
    // A header shape with a zero side yields no bars.
    if (source.x == 0 || source.y == 0) return {};
    const Aspect display = AspectAt(displayAspect);
    const double a = static_cast<double>(display.y) * source.x;
    const double b = static_cast<double>(display.x) * source.y;
    // h and v are the parts of each side the shape difference leaves empty, and at most one is
    // positive. Clearing the low two bits makes each a multiple of 4, so each half is even.
    // Example: a 480x272 output at 16:9 with a 4:3 source gives a = 36 and b = 48, so h = 480 x
    // 0.25 = 120, which is 60 columns each side; v is negative.
    int32_t h = static_cast<int32_t>(width * (1.0 - a / b)) & ~3;
    int32_t v = static_cast<int32_t>(height * (1.0 - b / a)) & ~3;
    media::Bands bars;
    if (h > 0) {
        bars.left = bars.right = h / 2;
    } else if (v > 0) {
        bars.top = bars.bottom = v / 2;
    }
    return bars;
}

std::pair<uint32_t, uint32_t> CroppedShape(int32_t sourceAspect, media::PictureSize whole, media::PictureSize kept) {
    // The table's shapes in hundredths: 400:300, 1600:900, 185:100, 235:100.
    const Aspect shape = AspectAt(sourceAspect);
    // Rounding to hundredths makes the float table values whole, so 1.85f becomes 185.
    const auto x100 = static_cast<int64_t>(shape.x * 100.0f + 0.5f);
    const auto y100 = static_cast<int64_t>(shape.y * 100.0f + 0.5f);
    // x:y is the shape width times kept/whole width against the shape height times kept/whole
    // height, cross-multiplied to stay whole. Example: 16:9, whole 720x480, kept 540x480 gives x =
    // 1600 x 540 x 480 and y = 900 x 480 x 720, which reduce to 4:3.
    uint64_t x = static_cast<uint64_t>(x100 * kept.width) * static_cast<uint64_t>(whole.height);
    uint64_t y = static_cast<uint64_t>(y100 * kept.height) * static_cast<uint64_t>(whole.width);
    const uint64_t common = std::gcd(x, y);
    // The gcd is 0 only when both products are 0, for instance with an empty kept size; {0, 0} is
    // returned instead of dividing by zero.
    if (common == 0) return {0, 0};
    x /= common;
    y /= common;
    // Halving both until each fits in 32 bits keeps the ratio only approximately.
    while (x > UINT32_MAX || y > UINT32_MAX) {
        x >>= 1;
        y >>= 1;
    }
    return {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
}

double FrameDuration(int32_t frameRateNum, int32_t frameRateDen) {
    // Ticks per frame, kept as a double so that fractional rates such as 30000/1001 stay exact
    // enough.
    return static_cast<double>(frameRateDen) * static_cast<double>(media::kTicksPerSecond) / frameRateNum;
}

int64_t SlotTime(uint32_t framesOut, double frameDuration) {
    // Each slot is computed from its index rather than by adding durations, so truncation never
    // accumulates.
    return static_cast<int64_t>(framesOut * frameDuration);
}

bool PictureIsPast(int64_t slotTime, int64_t pictureTime, double frameDuration) {
    // The tolerance is truncated to whole ticks. A picture at or after the slot time is never
    // past.
    const auto tolerance = static_cast<int64_t>(frameDuration / 8);
    return slotTime - pictureTime > tolerance;
}

int32_t ProgressPercent(int64_t reached, int64_t duration) {
    // A zero or unknown duration reports 0%, and a negative reached value is clamped to 0 as well.
    if (duration <= 0) return 0;
    int64_t p = reached * 100 / duration;
    if (p > kProgressCeiling) p = kProgressCeiling;
    if (p < 0) p = 0;
    return static_cast<int32_t>(p);
}

int64_t ConsumedTime(uint64_t samplesConsumed, int32_t channels, int32_t rate) {
    // samplesConsumed counts the samples of all channels, hence the division by channels as well
    // as rate: 96000 samples of 48000 Hz stereo are one second.
    if (channels <= 0 || rate <= 0) return 0;
    return static_cast<int64_t>(samplesConsumed * static_cast<uint64_t>(media::kTicksPerSecond) /
                                (static_cast<uint64_t>(channels) * static_cast<uint64_t>(rate)));
}

uint64_t SilenceSamples(int64_t soundTime, int64_t consumedTime, int32_t rate, int32_t channels) {
    const int64_t gap = soundTime - consumedTime;
    // Nothing is inserted for a gap at or below the threshold, or for sound that starts before
    // what was handed on (a negative gap).
    if (gap <= kSilenceThreshold || channels <= 0) return 0;
    uint64_t count = static_cast<uint64_t>(gap) * static_cast<uint64_t>(rate) *
                     static_cast<uint64_t>(channels) / static_cast<uint64_t>(media::kTicksPerSecond);
    const uint64_t ch = static_cast<uint64_t>(channels);
    // Rounds up to a multiple of the channel count, so the silence ends on a whole sample frame: 7
    // samples in stereo become 8.
    return (count + ch - 1) / ch * ch;
}

bool NeedsPadding(uint32_t framesOut, double frameDuration, int64_t target) {
    // The comparison is made in double against target minus one frame, so padding stops once the
    // video is within about a frame of the target.
    if (target <= 0) return false;
    return static_cast<double>(SlotTime(framesOut, frameDuration)) <
           static_cast<double>(target) - frameDuration;
}

int64_t PaddingTarget(int64_t sourceDuration, int64_t soundEnd, int64_t readEnd) {
    if (sourceDuration <= 0) return soundEnd;
    // This is the smaller of sourceDuration and readEnd plus the slack. A stated two-hour duration
    // with reading ending at one hour pads to one hour and 10 s. A readEnd past the duration still
    // pads only to the duration.
    return readEnd < sourceDuration - kPaddingSlack ? readEnd + kPaddingSlack : sourceDuration;
}

}  // namespace engine
