// The worker's side of the hand-off: taking decoded pictures and sound out
// of the two renderer queues, waiting when a queue is empty while keeping
// the other stream flowing, and finding the source frame rate.
#pragma once

#include <cstdint>
#include <functional>

#include "source/sample_render.h"

namespace source {

enum class StreamKind : int32_t { Video = 0, Audio = 1 };

// Longest single wait for a sample; every wait also raises the other
// stream's queue limit, so that a delivery held up there can complete.
inline constexpr std::chrono::milliseconds kHandoffWait{10};

struct FrameRate {
    int32_t numerator = 0;  // 0: no rate found
    int32_t denominator = 0;
    bool operator==(const FrameRate&) const = default;
};

// Reads samples from the sinks of one opened source.
class SampleHandoff {
public:
    // `audioBytesPerSecond` times the rest of a sound sample that did not
    // fit the caller's buffer.
    void Attach(ISampleRender* video, ISampleRender* audio, uint32_t audioBytesPerSecond);
    void Detach();

    // Takes the next sample of `stream` (any value but Video reads as
    // Audio). Returns 0 when nothing was taken (absent stream, end, failing
    // sink). With a buffer: pictures are copied as exactly `size` bytes
    // (zero-filled past a shorter sample), sound as the sample's own length,
    // at most `size`; what does not fit stays for the next read. Without a
    // buffer the sample is discarded and 1 returned. `startTime` gets the
    // start time of what was taken.
    int32_t ReadSample(uint8_t* buffer, int32_t size, int64_t* startTime, StreamKind stream);

    // Takes the next picture itself instead of a copy of its bytes: the
    // caller owns it until it lets it go. Returns its length in bytes, 0
    // when nothing was taken (no picture stream, end, failing sink).
    int32_t ReadPicture(SamplePtr* picture, int64_t* startTime);

private:
    // Waits for the next sample of `self`, keeping `other` flowing; false
    // at the end or when the sink fails.
    static bool TakeNext(ISampleRender* self, ISampleRender* other, SamplePtr* sample);

    ISampleRender* video_ = nullptr;
    ISampleRender* audio_ = nullptr;
    uint32_t audioBytesPerSecond_ = 0;
    // Sound that did not fit the caller's buffer, and how much of it was read.
    SamplePtr heldAudio_;
    int32_t heldOffset_ = 0;
};

// The rate for a stated frame duration in 100-ns ticks.
FrameRate FrameRateFromFrameDuration(int64_t avgTimePerFrame);

// Measures the rate from the picture start times of up to the first second,
// reading sound alongside when `hasAudio` so that its queue keeps flowing.
// `read` is ReadSample without a buffer.
using SampleTimeReader = std::function<int32_t(int64_t* startTime, StreamKind stream)>;
FrameRate MeasureFrameRate(const SampleTimeReader& read, bool hasAudio);

}  // namespace source
