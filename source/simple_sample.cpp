/*
 * Serves a held decoded picture in two ways: GetPointer packs it once into a single YV12 block
 * kept in m_pData, and GetPlanes points at the decoder's own planes in YV12 order without copying.
 * A sample of bytes reports its vector's size.
 */
#include "source/simple_sample.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace source {

namespace {

size_t PictureBytes(const AVFrame& picture) {
    return static_cast<size_t>(media::PictureBytes(media::PictureLayout::Yv12, picture.width, picture.height));
}

}  // namespace

CSimpleSample::CSimpleSample(media::FramePtr picture, int64_t start, int64_t stop)
    : m_tStart(start), m_tStop(stop), m_picture(std::move(picture)) {}

int32_t CSimpleSample::GetActualDataLength() const {
    if (m_picture) return static_cast<int32_t>(PictureBytes(*m_picture));
    return static_cast<int32_t>(m_pData.size());
}

HRESULT CSimpleSample::GetPointer(const uint8_t** data) const {
    if (data == nullptr) return E_POINTER;
    // Packing happens once; later calls find m_pData filled and return the same block.
    if (m_picture && m_pData.empty()) {
        m_pData.resize(PictureBytes(*m_picture));
        // Into Y, V, U order; the library's is Y, U, V.
        const AVFrame& p = *m_picture;
        uint8_t* y = m_pData.data();
        // The planes are tight: Y takes width*height bytes, then V and U take (width/2)*(height/2)
        // each, so 640x480 puts V at 307200 and U at 384000.
        uint8_t* v = y + static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
        uint8_t* u = v + static_cast<size_t>(p.width / 2) * static_cast<size_t>(p.height / 2);
        uint8_t* planes[4] = {y, u, v, nullptr};
        int pitches[4] = {p.width, p.width / 2, p.width / 2, 0};
        av_image_copy(planes, pitches, const_cast<const uint8_t**>(p.data), p.linesize, AV_PIX_FMT_YUV420P,
                      p.width, p.height);
    }
    *data = m_pData.data();
    return S_OK;
}

bool CSimpleSample::GetPlanes(media::Yv12PlaneView* planes) const {
    if (!m_picture || planes == nullptr) return false;
    // Swapping data[1] and data[2] puts V before U, and one chroma pitch, linesize[1], serves both
    // planes.
    const AVFrame& p = *m_picture;
    // The library's planes are Y, U, V.
    *planes = {p.data[0], p.data[2], p.data[1], p.linesize[0], p.linesize[1]};
    return true;
}

}  // namespace source
