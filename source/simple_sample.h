// One delivered sample: it owns its bytes, or a reference to a decoded
// picture, and carries its times. Whoever takes a sample out of a renderer's
// queue owns it; dropping the owner releases it exactly once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/av_handles.h"
#include "media/picture_layout.h"
#include "source/result_codes.h"
#include "source/sample_buffer_pool.h"

namespace source {

class CSimpleSample {
public:
    CSimpleSample(std::vector<uint8_t> data, int64_t start, int64_t stop, SampleBufferPoolPtr pool = nullptr)
        : m_pData(std::move(data)), m_tStart(start), m_tStop(stop), m_pool(std::move(pool)) {}
    // A planar 4:2:0 picture held where its decoder put it; its bytes in the
    // one-block YV12 layout are made only when somebody asks for them.
    CSimpleSample(media::FramePtr picture, int64_t start, int64_t stop);
    ~CSimpleSample() {
        if (m_pool) m_pool->Give(std::move(m_pData));
    }
    CSimpleSample(const CSimpleSample&) = delete;
    CSimpleSample& operator=(const CSimpleSample&) = delete;

    HRESULT GetPointer(const uint8_t** data) const;
    int32_t GetSize() const { return GetActualDataLength(); }
    int32_t GetActualDataLength() const;
    HRESULT GetTime(int64_t* start, int64_t* stop) const {
        if (start != nullptr) *start = m_tStart;
        if (stop != nullptr) *stop = m_tStop;
        return S_OK;
    }
    // The planes of a held decoded picture; false for a sample of bytes.
    bool GetPlanes(media::Yv12PlaneView* planes) const;

private:
    mutable std::vector<uint8_t> m_pData;  // for a held picture: its packed bytes, once asked for
    int64_t m_tStart;
    int64_t m_tStop;
    SampleBufferPoolPtr m_pool;  // where the bytes go when the sample is released
    media::FramePtr m_picture;
};

using SamplePtr = std::unique_ptr<CSimpleSample>;

}  // namespace source
