// Small helpers for the renderer and hand-off tests.
#pragma once

#include <cstdint>
#include <vector>

#include "source/media_type.h"
#include "source/sample_render.h"

namespace source_test {

inline source::MediaType PictureType(source::SubType subtype = source::SubType::kYV12,
                                     source::FormatType formattype = source::FormatType::kVideoInfo2) {
    source::MediaType mt;
    mt.majortype = source::MajorType::kVideo;
    mt.subtype = subtype;
    mt.formattype = formattype;
    source::VideoInfoHeader vih;
    vih.width = 4;
    vih.height = 2;
    vih.avgTimePerFrame = 400000;
    vih.pictAspectRatioX = 2;
    vih.pictAspectRatioY = 1;
    mt.format = vih;
    return mt;
}

inline source::MediaType SoundType(uint16_t tag = source::kWaveFormatPcm,
                                   source::SubType subtype = source::SubType::kPCM) {
    source::MediaType mt;
    mt.majortype = source::MajorType::kAudio;
    mt.subtype = subtype;
    mt.formattype = source::FormatType::kWaveFormatEx;
    source::WaveFormat wf;
    wf.formatTag = tag;
    wf.channels = 2;
    wf.samplesPerSec = 1000;
    wf.bitsPerSample = 16;
    wf.blockAlign = 4;
    wf.avgBytesPerSec = 4000;
    mt.format = wf;
    return mt;
}

// Interleaved 32-bit float sound (or `bits` claimed for it), stereo.
inline source::MediaType FloatSoundType(uint16_t tag, uint16_t bits) {
    source::MediaType mt = SoundType(tag, source::SubType::kIEEEFloat);
    source::WaveFormat wf = *mt.wave();
    wf.bitsPerSample = bits;
    wf.blockAlign = static_cast<uint16_t>(2 * bits / 8);
    wf.avgBytesPerSec = wf.samplesPerSec * wf.blockAlign;
    wf.floatSamples = true;
    mt.format = wf;
    return mt;
}

// A renderer connected in the given mode and running.
inline void ConnectAndRun(source::CSampleRender& render, int32_t mode) {
    render.SetMode(mode);
    source::MediaType mt = mode == source::kModeVideo ? PictureType() : SoundType();
    render.GetPin(0)->ReceiveConnection(&mt);
    render.Pause();
    render.Run();
}

// Delivers a sample whose bytes are `size` copies of `tag`, timed at `start`.
inline source::HRESULT Deliver(source::CSampleRender& render, uint8_t tag, int64_t start,
                               size_t size = 4) {
    std::vector<uint8_t> bytes(size, tag);
    source::InputSample s;
    s.data = bytes;
    s.start = start;
    s.stop = start + 1;
    return render.GetPin(0)->Receive(s);
}

// The first byte of a sample taken from the renderer, or -1 when GetSample
// did not hand one over.
inline int TakeTag(source::CSampleRender& render, source::HRESULT* hr = nullptr) {
    source::SamplePtr sample;
    source::HRESULT r = render.GetSample(&sample);
    if (hr != nullptr) *hr = r;
    if (r != source::S_OK || !sample) return -1;
    const uint8_t* data = nullptr;
    sample->GetPointer(&data);
    return sample->GetActualDataLength() > 0 ? data[0] : -1;
}

}  // namespace source_test
