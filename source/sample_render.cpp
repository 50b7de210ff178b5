/*
 * Implements the renderer pin and filter. The pin checks connection types against its mode, and
 * Receive copies or takes over each delivery and appends it to a queue, waiting for room under the
 * filter lock. The worker drains the queue through GetSample and WaitForSample, and GrowQueue
 * raises the limit. The end flag is set by Stop, Pause, a disconnect, end of stream or a rejected
 * type change; it makes waiting deliveries return and later ones drop, and Run and ClearEnded
 * clear it.
 */
#include "source/sample_render.h"

#include <algorithm>
#include <vector>

namespace source {

namespace {

bool IsAcceptedPicture(const MediaType& mt) {
    if (mt.majortype != MajorType::kVideo || mt.video() == nullptr) return false;
    switch (mt.formattype) {
        case FormatType::kMPEGVideo:
        case FormatType::kMPEG2Video:
        case FormatType::kVideoInfo:
        case FormatType::kVideoInfo2: break;
        default: return false;
    }
    return mt.subtype == SubType::kRGB32 || mt.subtype == SubType::kYUYV ||
           mt.subtype == SubType::kYV12;
}

// Integer samples as PCM, 32-bit floats as IEEE float, either of them
// possibly in the extensible format.
bool IsAcceptedSound(const MediaType& mt) {
    // PCM needs integer samples of any width; IEEE float needs samples of exactly 32 bits.
    const WaveFormat* wave = mt.wave();
    if (wave == nullptr || mt.majortype != MajorType::kAudio || mt.formattype != FormatType::kWaveFormatEx)
        return false;
    if (mt.subtype == SubType::kPCM)
        return !wave->floatSamples &&
               (wave->formatTag == kWaveFormatExtensible || wave->formatTag == kWaveFormatPcm);
    return mt.subtype == SubType::kIEEEFloat && wave->floatSamples && wave->bitsPerSample == 32 &&
           (wave->formatTag == kWaveFormatExtensible || wave->formatTag == kWaveFormatIeeeFloat);
}

}  // namespace

// ---------------------------------------------------------------- pin

CSampleRenderInputPin::CSampleRenderInputPin(CSampleRender* render) : m_pRender(render) {}

CSampleRenderInputPin::~CSampleRenderInputPin() = default;

HRESULT CSampleRenderInputPin::CheckMediaType(const MediaType* type) const {
    if (type == nullptr) return E_POINTER;
    // Any mode other than kModeVideo is checked as sound.
    bool accepted = m_mode == kModeVideo ? IsAcceptedPicture(*type) : IsAcceptedSound(*type);
    return accepted ? S_OK : E_INVALIDARG;
}

HRESULT CSampleRenderInputPin::SetMediaType(const MediaType& type) {
    std::lock_guard lock(m_pRender->m_Lock);
    SetMediaTypeLocked(type);
    return S_OK;
}

HRESULT CSampleRenderInputPin::ReceiveConnection(const MediaType* type) {
    std::lock_guard lock(m_pRender->m_Lock);
    if (IsConnectedLocked()) return E_UNEXPECTED;
    HRESULT hr = CheckMediaType(type);
    if (Failed(hr)) return hr;
    SetMediaTypeLocked(*type);
    return S_OK;
}

HRESULT CSampleRenderInputPin::Disconnect() {
    std::lock_guard lock(m_pRender->m_Lock);
    return BreakConnectLocked();
}

HRESULT CSampleRenderInputPin::BreakConnectLocked() {
    // The end flag is raised before stopping, so a reader waiting for samples returns and gets
    // S_FALSE once the queue is empty.
    if (!IsConnectedLocked()) return S_FALSE;
    SetEndedAndWake();
    m_pRender->StopLocked();
    // A majortype of kNone is what IsConnectedLocked reads as unconnected; the rest of the type is
    // left as it was.
    m_mt.majortype = MajorType::kNone;
    m_mt.subtype = SubType::kNone;
    return S_OK;
}

bool CSampleRenderInputPin::IsConnected() const {
    std::lock_guard lock(m_pRender->m_Lock);
    return IsConnectedLocked();
}

HRESULT CSampleRenderInputPin::ConnectionMediaType(MediaType* type) const {
    if (type == nullptr) return E_POINTER;
    std::lock_guard lock(m_pRender->m_Lock);
    *type = m_mt;
    return S_OK;
}

SamplePtr CSampleRenderInputPin::CopyOf(const InputSample& sample) const {
    if (sample.picture != nullptr) {
        media::FramePtr picture(av_frame_alloc());
        // The copy takes a reference with av_frame_ref; a failed allocation or reference yields an
        // empty result, which Receive reports as E_OUTOFMEMORY.
        if (!picture || av_frame_ref(picture.get(), sample.picture) < 0) return nullptr;
        return std::make_unique<CSimpleSample>(std::move(picture), sample.start, sample.stop);
    }
    std::vector<uint8_t> bytes;
    if (sample.owned != nullptr) {
        // The block is moved out, and clear leaves the sender's vector in a known empty state
        // rather than a moved-from one.
        bytes = std::move(*sample.owned);
        sample.owned->clear();
    } else {
        // A pooled block keeps an earlier capacity, so assign copies into memory already in use
        // instead of a fresh allocation.
        bytes = m_pRender->m_pool->Take();
        bytes.assign(sample.data.begin(), sample.data.end());
    }
    // Either way the sample gets the pool, so its bytes return there on release, even a block the
    // sender handed over.
    return std::make_unique<CSimpleSample>(std::move(bytes), sample.start, sample.stop, m_pRender->m_pool);
}

HRESULT CSampleRenderInputPin::Receive(const InputSample& sample) {
    std::lock_guard filterLock(m_pRender->m_Lock);
    if (m_pRender->m_State == FilterState::kStopped) return E_FAIL;
    if (!IsConnectedLocked()) return VFW_E_NOT_CONNECTED;
    if (sample.mediaType != nullptr && Failed(CheckMediaType(sample.mediaType))) {
        // A type change the pin cannot take ends the stream.
        SetEndedAndWake();
        return VFW_E_INVALIDMEDIATYPE;
    }
    // After the end, deliveries report success but are discarded before any copy is made.
    if (m_bEnded.load()) return S_OK;  // dropped

    // Copy (or take over) before queueing, so the sender's buffer is free at once.
    SamplePtr copy = CopyOf(sample);
    if (!copy) return E_OUTOFMEMORY;

    std::unique_lock queueLock(m_QueueLock);
    // Wait for room: each wait is short, so a change of the unlocked words
    // is seen promptly even without a signal.
    while (m_Queue.size() > m_queueLimit.load() && !m_bEnded.load())
        m_roomChanged.wait_for(queueLock, std::chrono::milliseconds(10));
    // The end may come during the wait; the copy is then released here, and the delivery still
    // reports success.
    if (m_bEnded.load()) return S_OK;  // dropped
    m_Queue.push_back(std::move(copy));
    queueLock.unlock();
    m_sampleChanged.notify_all();
    return S_OK;
}

HRESULT CSampleRenderInputPin::EndOfStream() {
    std::lock_guard lock(m_pRender->m_Lock);
    SetEndedAndWake();
    return S_OK;
}

HRESULT CSampleRenderInputPin::GetSample(SamplePtr* sample) {
    if (sample == nullptr) return E_POINTER;
    {
        std::lock_guard queueLock(m_QueueLock);
        // S_FALSE comes only when the queue is empty and the end flag is set, so samples queued
        // before the end are still handed out.
        if (m_Queue.empty()) return m_bEnded.load() ? S_FALSE : SAMPLE_NOT_READY;
        *sample = std::move(m_Queue.front());
        m_Queue.pop_front();
    }
    m_roomChanged.notify_all();
    return S_OK;
}

HRESULT CSampleRenderInputPin::WaitForSample(std::chrono::milliseconds timeout) {
    std::unique_lock queueLock(m_QueueLock);
    m_sampleChanged.wait_for(queueLock, timeout,
                             [this] { return !m_Queue.empty() || m_bEnded.load(); });
    // The result is S_OK whether the wait ended by timeout or by the condition; callers look again
    // with GetSample.
    return S_OK;
}

void CSampleRenderInputPin::SetEndedAndWake() {
    m_bEnded.store(true);
    Wake();
}

void CSampleRenderInputPin::Wake() {
    // Passing through the queue lock orders the flag change before any
    // waiter's next look, so no signal is lost.
    { std::lock_guard queueLock(m_QueueLock); }
    m_roomChanged.notify_all();
    m_sampleChanged.notify_all();
}

// ---------------------------------------------------------------- filter

CSampleRender::CSampleRender() : m_pPin(std::make_unique<CSampleRenderInputPin>(this)) {}

CSampleRender::~CSampleRender() = default;

bool CSampleRender::Starved() const {
    std::lock_guard lock(m_pPin->m_QueueLock);
    return m_pPin->m_Queue.empty() && !m_pPin->m_bEnded.load();
}

HRESULT CSampleRender::Stop() {
    // The end flag comes first, without the filter lock: a delivery waiting
    // for room holds that lock and returns once it sees the flag.
    m_pPin->SetEndedAndWake();
    std::lock_guard lock(m_Lock);
    return StopLocked();
}

HRESULT CSampleRender::StopLocked() {
    // Stopping a stopped filter does nothing. A running filter passes through PauseLocked first,
    // and if that fails the state is left unchanged.
    if (m_State != FilterState::kStopped) {
        if (m_State == FilterState::kRunning) {
            HRESULT hr = PauseLocked();
            if (Failed(hr)) return hr;
        }
        // Stopping keeps the queue: the worker drains it.
        m_State = FilterState::kStopped;
    }
    return S_OK;
}

HRESULT CSampleRender::Pause() {
    // As in Stop, the end flag goes first, so a delivery blocked in Receive releases the filter
    // lock.
    m_pPin->SetEndedAndWake();
    std::lock_guard lock(m_Lock);
    return PauseLocked();
}

HRESULT CSampleRender::PauseLocked() {
    m_State = FilterState::kPaused;
    return S_OK;
}

HRESULT CSampleRender::Run(int64_t /*startTime*/) {
    // The flag is cleared before taking the filter lock, which a Receive waiting for room may
    // hold.
    m_pPin->m_bEnded.store(false);
    std::lock_guard lock(m_Lock);
    // A start from stopped passes through paused without raising the end flag.
    m_State = FilterState::kRunning;
    return S_OK;
}

FilterState CSampleRender::GetState() const {
    std::lock_guard lock(m_Lock);
    return m_State;
}

HRESULT CSampleRender::GetSample(SamplePtr* sample) { return m_pPin->GetSample(sample); }

HRESULT CSampleRender::GetMediaType(MediaType* type) { return m_pPin->ConnectionMediaType(type); }

HRESULT CSampleRender::ClearEnded() {
    m_pPin->m_bEnded.store(false);
    return S_OK;
}

HRESULT CSampleRender::SetEnded() {
    m_pPin->SetEndedAndWake();
    return S_OK;
}

HRESULT CSampleRender::GrowQueue() {
    // Only the worker's thread grows the limit: a plain read, then a store.
    m_pPin->m_queueLimit.store(std::min(m_pPin->m_queueLimit.load() + kQueueGrowth, kQueueCeiling));
    // From the initial 5 the limit goes to 10, 15, and on to 60, then 64, where it stays; Wake
    // lets a Receive waiting for room recheck at once.
    m_pPin->Wake();
    return S_OK;
}

HRESULT CSampleRender::WaitForSample(std::chrono::milliseconds timeout) { return m_pPin->WaitForSample(timeout); }

HRESULT CSampleRender::SetMode(int32_t mode) {
    std::lock_guard lock(m_Lock);
    // This runs under the filter lock, which ReceiveConnection and Receive hold while checking
    // types against the mode.
    m_pPin->m_mode = mode;
    return S_OK;
}

}  // namespace source
