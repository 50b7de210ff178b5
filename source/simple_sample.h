// One delivered sample, copied: it owns its bytes and carries its times.
// Whoever takes a sample out of a renderer's queue owns it; dropping the
// owner releases it exactly once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "source/result_codes.h"
#include "source/sample_buffer_pool.h"

namespace source {

class CSimpleSample {
public:
    CSimpleSample(std::vector<uint8_t> data, int64_t start, int64_t stop, SampleBufferPoolPtr pool = nullptr)
        : m_pData(std::move(data)), m_tStart(start), m_tStop(stop), m_pool(std::move(pool)) {}
    ~CSimpleSample() {
        if (m_pool) m_pool->Give(std::move(m_pData));
    }
    CSimpleSample(const CSimpleSample&) = delete;
    CSimpleSample& operator=(const CSimpleSample&) = delete;

    HRESULT GetPointer(const uint8_t** data) const {
        if (data == nullptr) return E_POINTER;
        *data = m_pData.data();
        return S_OK;
    }
    int32_t GetSize() const { return static_cast<int32_t>(m_pData.size()); }
    int32_t GetActualDataLength() const { return static_cast<int32_t>(m_pData.size()); }
    HRESULT GetTime(int64_t* start, int64_t* stop) const {
        if (start != nullptr) *start = m_tStart;
        if (stop != nullptr) *stop = m_tStop;
        return S_OK;
    }

private:
    std::vector<uint8_t> m_pData;
    int64_t m_tStart;
    int64_t m_tStop;
    SampleBufferPoolPtr m_pool;  // where the bytes go when the sample is released
};

using SamplePtr = std::unique_ptr<CSimpleSample>;

}  // namespace source
