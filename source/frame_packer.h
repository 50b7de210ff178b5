// Turns a decoded frame into the bytes of one renderer sample, in the
// layout the stream's media type announces.
#pragma once

#include <cstdint>
#include <vector>

#include "media/av_handles.h"

namespace source {

class FramePacker {
public:
    virtual ~FramePacker() = default;
    // Fills `out` with the frame's bytes; false when the frame cannot be used.
    virtual bool Pack(const AVFrame& frame, std::vector<uint8_t>* out) = 0;
    // True when the frame can go to the renderer as it stands (a reference
    // to the decoder's picture), already in the announced layout and size.
    virtual bool Shareable(const AVFrame& /*frame*/) const { return false; }
    // What the packer still holds at the end of the stream; false for nothing.
    virtual bool Drain(std::vector<uint8_t>* /*out*/) { return false; }
    // Length in 100-ns ticks of what `out` holds (empty for a frame that
    // went as it stands); `stated` is what the decoder said (0 for nothing).
    virtual int64_t DurationOf(const std::vector<uint8_t>& out, int64_t stated) const = 0;
};

}  // namespace source
