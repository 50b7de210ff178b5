// The x264 parameter record of the H.264 encoder: every value this system
// relies on is set here, since the library's defaults change between its
// versions.
#pragma once

#include <cstdarg>
#include <cstdint>

extern "C" {
#include <x264.h>
}

#include "settings/settings.h"

namespace codec {

// The three device presets chosen by `h264Profile`: 0 Baseline level 1.3,
// 1 Main (CABAC) level 2.1, 2 (and any other value) Baseline level 3.0 with
// a short key interval.
struct H264Preset {
    int levelIdc;
    bool cabac;
    int vbvMaxKbps;   // the level's largest bit rate
    int vbvBufferKbit;  // the level's largest coded picture buffer
};
H264Preset H264PresetFor(int32_t h264Profile);

// The settings that do not depend on the job: frame threads in
// deterministic mode, one reference frame, no B-frames, flat quantisation,
// no 8x8 transform, no weighted prediction, hexagonal motion search of range
// 16 with sub-pixel refinement 4, no psychovisual tuning, no lookahead or
// macroblock tree, CAVLC, no log output, parameter sets repeated before key
// frames, units with 4-byte length prefixes.
void SetFixedH264Settings(x264_param_t& param);

// The settings of one job: size, frame rate, thread count (the library's
// own for the processors when `encoderThreads` is 0), the preset's level,
// key interval, entropy coder and VBV at the level's limits, the average bit
// rate and the two-pass statistics file `statsFile` (which must stay valid
// while an encoder made from `param` is open).
void SetJobH264Settings(x264_param_t& param, const settings::VideoJobParams& job,
                        char* statsFile);

}  // namespace codec
