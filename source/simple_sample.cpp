#include "source/simple_sample.h"

#include <cstring>

namespace source {

namespace {

size_t PictureBytes(const AVFrame& picture) {
    const size_t luma = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    return luma + 2 * (luma / 4);
}

void CopyPlane(const uint8_t* src, int srcPitch, uint8_t* dst, int width, int height) {
    for (int row = 0; row < height; ++row)
        std::memcpy(dst + static_cast<ptrdiff_t>(row) * width, src + static_cast<ptrdiff_t>(row) * srcPitch,
                    static_cast<size_t>(width));
}

}  // namespace

CSimpleSample::CSimpleSample(FramePtr picture, int64_t start, int64_t stop)
    : m_tStart(start), m_tStop(stop), m_picture(std::move(picture)) {}

int32_t CSimpleSample::GetActualDataLength() const {
    if (m_picture) return static_cast<int32_t>(PictureBytes(*m_picture));
    return static_cast<int32_t>(m_pData.size());
}

HRESULT CSimpleSample::GetPointer(const uint8_t** data) const {
    if (data == nullptr) return E_POINTER;
    if (m_picture && m_pData.empty()) {
        try {
            m_pData.resize(PictureBytes(*m_picture));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        const AVFrame& p = *m_picture;
        const int chromaWidth = p.width / 2, chromaHeight = p.height / 2;
        uint8_t* y = m_pData.data();
        uint8_t* v = y + static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
        uint8_t* u = v + static_cast<size_t>(chromaWidth) * static_cast<size_t>(chromaHeight);
        CopyPlane(p.data[0], p.linesize[0], y, p.width, p.height);
        CopyPlane(p.data[2], p.linesize[2], v, chromaWidth, chromaHeight);
        CopyPlane(p.data[1], p.linesize[1], u, chromaWidth, chromaHeight);
    }
    *data = m_pData.data();
    return S_OK;
}

bool CSimpleSample::GetPlanes(codec::Yv12PlaneView* planes) const {
    if (!m_picture || planes == nullptr) return false;
    const AVFrame& p = *m_picture;
    // The library's planes are Y, U, V.
    *planes = {p.data[0], p.data[2], p.data[1], p.linesize[0], p.linesize[1]};
    return true;
}

}  // namespace source
