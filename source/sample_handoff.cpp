/*
 * Moves samples from a video and an audio ISampleRender to the caller, waiting on an empty queue
 * while raising the other queue's limit. A sound sample larger than the caller's buffer is kept
 * with a byte offset and finished by later audio reads. Attach must come before any read, and
 * Detach drops held sound. The free functions turn a frame duration, or picture times read through
 * a callback, into a FrameRate, snapping near-NTSC values to exact ones.
 */
#include "source/sample_handoff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "media/ticks.h"

namespace source {

void SampleHandoff::Attach(ISampleRender* video, ISampleRender* audio,
                           uint32_t audioBytesPerSecond) {
    // Detaching first means sound held from earlier sinks is never returned through the new ones.
    Detach();
    video_ = video;
    audio_ = audio;
    audioBytesPerSecond_ = audioBytesPerSecond;
}

void SampleHandoff::Detach() {
    video_ = nullptr;
    audio_ = nullptr;
    heldAudio_.reset();
    heldOffset_ = 0;
}

bool SampleHandoff::TakeNext(ISampleRender* self, ISampleRender* other, SamplePtr* sample) {
    HRESULT hr = self->GetSample(sample);
    // Only SAMPLE_NOT_READY keeps waiting; S_FALSE (ended and empty) or any failure ends the loop
    // with false.
    while (hr == SAMPLE_NOT_READY) {
        if (other != nullptr) other->GrowQueue();
        self->WaitForSample(kHandoffWait);
        hr = self->GetSample(sample);
    }
    return hr == S_OK && *sample;
}

int32_t SampleHandoff::ReadPicture(SamplePtr* picture, int64_t* startTime) {
    picture->reset();
    if (video_ == nullptr || !TakeNext(video_, audio_, picture)) return 0;
    int64_t start = 0;
    (*picture)->GetTime(&start, nullptr);
    if (startTime != nullptr) *startTime = start;
    return (*picture)->GetActualDataLength();
}

int32_t SampleHandoff::ReadSample(uint8_t* buffer, int32_t size, int64_t* startTime,
                                  StreamKind stream) {
    const bool isVideo = stream == StreamKind::Video;
    ISampleRender* self = isVideo ? video_ : audio_;
    ISampleRender* other = isVideo ? audio_ : video_;
    if (self == nullptr) return 0;

    SamplePtr sample;
    int32_t offset = 0;
    // A held remainder is finished before any new sound sample is taken, and it is stored again
    // below only if it still does not fit.
    if (!isVideo && heldAudio_) {
        sample = std::move(heldAudio_);
        offset = heldOffset_;
        heldOffset_ = 0;
    } else if (!TakeNext(self, other, &sample)) {
        return 0;
    }

    int64_t start = 0;
    sample->GetTime(&start, nullptr);
    // With 192000 bytes per second and an offset of 48000, the start moves by a quarter of
    // kTicksPerSecond.
    if (offset > 0 && audioBytesPerSecond_ > 0)
        start += offset * media::kTicksPerSecond / audioBytesPerSecond_;
    if (startTime != nullptr) *startTime = start;
    // The taken sample, even a held sound remainder, is dropped here.
    if (buffer == nullptr) return 1;
    if (size <= 0) return 0;

    const uint8_t* data = nullptr;
    sample->GetPointer(&data);
    const int32_t length = sample->GetActualDataLength() - offset;
    if (isVideo) {
        const int32_t n = std::min(length, size);
        std::memcpy(buffer, data, static_cast<size_t>(n));
        if (n < size) std::memset(buffer + n, 0, static_cast<size_t>(size - n));
        return size;
    }
    // A 10000-byte sample read with size 4096 copies 4096 and holds offset 4096, then copies 4096
    // more, then the last 1808 with nothing held.
    const int32_t n = std::min(length, size);
    if (n <= 0) return 0;
    std::memcpy(buffer, data + offset, static_cast<size_t>(n));
    if (n < length) {
        heldAudio_ = std::move(sample);
        heldOffset_ = offset + n;
    }
    return n;
}

namespace {

struct RateEntry {
    float ticks;  // frame duration in ticks of a 90 kHz clock
    FrameRate rate;
};

// The NTSC rates and their doubles (field rates) are known exactly; any
// other rate is counted in thousandths.
constexpr std::array<RateEntry, 8> kRateTable = {{
    {3753.75f, {24000, 1001}},
    {3750.0f, {24000, 1000}},
    {3600.0f, {25000, 1000}},
    {3003.0f, {30000, 1001}},
    {3000.0f, {30000, 1000}},
    {6000.0f, {15000, 1000}},
    {1876.875f, {48000, 1001}},
    {1501.5f, {60000, 1001}},
}};

const RateEntry* MatchTable(float ticks) {
    for (const RateEntry& e : kRateTable)
        if (std::fabs(ticks - e.ticks) <= 1.0f) return &e;
    return nullptr;
}

constexpr int64_t kMeasureSpan = media::kTicksPerSecond;

}  // namespace

FrameRate FrameRateFromFrameDuration(int64_t avgTimePerFrame) {
    // This converts 100-ns ticks to 90 kHz ticks with truncation: 417083 gives 3753, within the
    // one-tick tolerance of 3753.75, so the result is 24000/1001.
    const int64_t ticks = avgTimePerFrame * 90 / 10000;
    // Less than one 90 kHz tick (or a negative duration) gives no rate.
    if (ticks <= 0) return {0, 1000};
    if (const RateEntry* e = MatchTable(static_cast<float>(ticks))) return e->rate;
    // A duration of 4500 ticks, which is outside the table, gives 20000/1000.
    return {static_cast<int32_t>(90'000'000 / ticks), 1000};
}

FrameRate MeasureFrameRate(const SampleTimeReader& read, bool hasAudio) {
    FrameRate result{0, 1000};
    int64_t t = 0;
    if (read(&t, StreamKind::Video) == 0) return result;

    int64_t first = 0;
    int32_t count = 0;
    int64_t latestAudio = 0;
    bool audioOpen = hasAudio;
    bool picturesEnded = false;
    while (t < kMeasureSpan) {
        ++count;
        if (count == 1) first = t;
        // Keep the sound flowing up to the picture's time.
        while (audioOpen && latestAudio <= t) {
            int64_t at = 0;
            if (read(&at, StreamKind::Audio) == 0) {
                audioOpen = false;
                break;
            }
            latestAudio = at;
        }
        int64_t next = 0;
        if (read(&next, StreamKind::Video) == 0) {
            picturesEnded = true;
            break;
        }
        t = next;
    }
    if (count == 0) return result;

    // Intervals measured: one per picture counted, except when the pictures
    // ended inside the span (the last one counted has no successor).
    const int32_t intervals = picturesEnded ? count - 1 : count;
    if (intervals <= 0 || t <= first) return result;
    // r * 90 is the mean interval in 90 kHz ticks; 25 intervals over 10000000 give r = 40,
    // perSecond = 25000, and a table match of 3600.
    const float r = static_cast<float>(t - first) / (static_cast<float>(intervals) * 10000.0f);
    const float perSecond = 1'000'000.0f / r;
    // This also rejects infinity and NaN, and keeps the int32 cast in range.
    if (!(perSecond < 2.0e9f)) return result;
    result.numerator = static_cast<int32_t>(perSecond);
    result.denominator = 1000;
    if (const RateEntry* e = MatchTable(r * 90.0f)) result = e->rate;
    return result;
}

}  // namespace source
