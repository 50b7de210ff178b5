// A chain of libavfilter audio filters that the converted sound goes
// through on its way to the encoder (a peak limiter, loudness
// normalisation): planar float in, planar float out, the same channels and
// rate on both sides.
//
//   SoundFilter filter;
//   filter.Open("alimiter=limit=0.89:level=false:latency=true", 2, 48000);
//   std::optional<PlanarSound> out = filter.Filter(sound);  // what is ready
//   out = filter.Flush();                                   // the rest
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/audio_format_converter.h"
#include "media/av_handles.h"

namespace engine {

class SoundFilter {
public:
    // `chain` in libavfilter's text form; it must give back `channels` of
    // planar float at `rate` (a filter that changes the rate is followed
    // by aresample). False when the chain cannot be set up.
    bool Open(const std::string& chain, int32_t channels, int32_t rate);
    bool open() const { return graph_ != nullptr; }
    // Takes `sound` and gives what the chain lets out so far (it may hold
    // some back: a look-ahead). Nothing when the chain fails.
    std::optional<PlanarSound> Filter(const PlanarSound& sound);
    // Ends the sound: what the chain still holds.
    std::optional<PlanarSound> Flush();
    // A number the chain's filters noted on the last sound that came out
    // ("lavfi.r128.I" of the loudness meter); nothing when none was.
    std::optional<double> Noted(const std::string& key) const;

private:
    std::optional<PlanarSound> Collect();

    media::FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;  // owned by graph_
    AVFilterContext* sink_ = nullptr;    // owned by graph_
    int32_t channels_ = 0;
    int32_t rate_ = 0;
    int64_t time_ = 0;  // samples given so far: the next block's time
    media::FramePtr frame_{av_frame_alloc()};
    std::vector<std::vector<float>> output_;  // a plane per channel
    std::vector<float*> planes_;
    std::map<std::string, std::string> noted_;
};

}  // namespace engine
