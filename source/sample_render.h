// The renderer at the end of each decoded stream: it copies every delivered
// sample (or keeps a reference to a decoded picture) into a bounded
// first-in first-out queue from which the conversion
// worker takes samples at its own pace.
//
// Locks: the filter lock guards state changes, the connection type, end of
// stream and the whole of Receive (including its wait for room); the queue
// lock guards the queue. The filter lock is always taken first, and never
// while the queue lock is held. Neither is taken twice: what runs with the
// filter lock held is a `...Locked` function. The end flag and the queue
// limit are atomic words written without the filter lock, so that Stop and
// Pause can release a delivery that waits for room while holding the
// filter lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "source/media_type.h"
#include "source/result_codes.h"
#include "source/simple_sample.h"

namespace source {

inline constexpr int32_t kModeVideo = 0;
inline constexpr int32_t kModeAudio = 1;
inline constexpr uint32_t kInitialQueueLimit = 5;
inline constexpr uint32_t kQueueGrowth = 5;
// The most the limit grows to while the worker waits for the other stream:
// a bound on the memory a queue holds (64 pictures of a large source are
// a few hundred megabytes).
inline constexpr uint32_t kQueueCeiling = 64;

// The worker's side of a renderer.
class ISampleRender {
public:
    // S_OK and a sample the caller now owns; S_FALSE when the queue is empty
    // and nothing more will come; SAMPLE_NOT_READY when empty but more may come.
    virtual HRESULT GetSample(SamplePtr* sample) = 0;
    // A copy of the connection type.
    virtual HRESULT GetMediaType(MediaType* type) = 0;
    virtual HRESULT ClearEnded() = 0;
    // From now on every delivery is dropped; the queue only drains.
    virtual HRESULT SetEnded() = 0;
    // Raises the queue limit by five, up to kQueueCeiling.
    virtual HRESULT GrowQueue() = 0;
    // Waits at most `timeout` for a sample to be queued or the end flag to be
    // set; returns at once when either already holds.
    virtual HRESULT WaitForSample(std::chrono::milliseconds timeout) = 0;

protected:
    ~ISampleRender() = default;
};

class ISampleRenderConfig {
public:
    // 0: the pin takes pictures; 1: PCM sound. Called once, before use.
    virtual HRESULT SetMode(int32_t mode) = 0;

protected:
    ~ISampleRenderConfig() = default;
};

enum class FilterState : int32_t { kStopped, kPaused, kRunning };

// One sample as a decoder hands it over; the renderer copies the bytes, or
// takes the block itself when the sender hands it over in `owned` (which is
// then left empty): either way the sender's buffer is free at once. A
// decoded planar 4:2:0 picture of the connection's size may come as
// `picture` instead: the renderer then keeps its own reference to the
// decoder's picture rather than a copy, and the sender may drop its own.
struct InputSample {
    std::span<const uint8_t> data;
    int64_t start = 0;
    int64_t stop = 0;
    // A changed media type travelling with the sample, or none.
    const MediaType* mediaType = nullptr;
    std::vector<uint8_t>* owned = nullptr;  // when set, `data` is ignored
    const AVFrame* picture = nullptr;       // when set, `data` and `owned` are ignored
};

class CSampleRender;

class CSampleRenderInputPin {
public:
    explicit CSampleRenderInputPin(CSampleRender* render);
    ~CSampleRenderInputPin();
    CSampleRenderInputPin(const CSampleRenderInputPin&) = delete;
    CSampleRenderInputPin& operator=(const CSampleRenderInputPin&) = delete;

    static constexpr const char* kName = "Input Pin";

    // S_OK when the pin takes the type, E_INVALIDARG when not, E_POINTER for none.
    HRESULT CheckMediaType(const MediaType* type) const;
    HRESULT SetMediaType(const MediaType& type);
    // Connection from upstream: the type is checked, then kept.
    HRESULT ReceiveConnection(const MediaType* type);
    // S_FALSE when the pin was not connected; otherwise stops the filter and
    // clears the connection type.
    HRESULT Disconnect();
    bool IsConnected() const;
    HRESULT ConnectionMediaType(MediaType* type) const;

    // Streaming side.
    HRESULT Receive(const InputSample& sample);
    HRESULT EndOfStream();

private:
    friend class CSampleRender;

    // With the filter lock held.
    bool IsConnectedLocked() const { return m_mt.majortype != MajorType::kNone; }
    void SetMediaTypeLocked(const MediaType& type) { m_mt = type; }
    HRESULT BreakConnectLocked();
    // The queued form of a delivered sample; empty when out of memory.
    SamplePtr CopyOf(const InputSample& sample) const;
    HRESULT GetSample(SamplePtr* sample);
    HRESULT WaitForSample(std::chrono::milliseconds timeout);
    void SetEndedAndWake();
    void Wake();

    CSampleRender* m_pRender;           // the owning filter
    int32_t m_mode = kModeVideo;
    MediaType m_mt;                     // connection type; majortype kNone: unconnected
    mutable std::mutex m_QueueLock;
    std::condition_variable m_roomChanged;    // a sample left, the limit grew, or the end came
    std::condition_variable m_sampleChanged;  // a sample came, or the end came
    std::atomic<bool> m_bEnded{false};
    std::deque<SamplePtr> m_Queue;
    std::atomic<uint32_t> m_queueLimit{kInitialQueueLimit};
};

class CSampleRender final : public ISampleRender, public ISampleRenderConfig {
public:
    CSampleRender();
    ~CSampleRender();
    CSampleRender(const CSampleRender&) = delete;
    CSampleRender& operator=(const CSampleRender&) = delete;

    int32_t GetPinCount() const { return 1; }
    CSampleRenderInputPin* GetPin(int32_t index) { return index == 0 ? m_pPin.get() : nullptr; }

    // Nothing queued and the stream not ended: a reader must wait.
    bool Starved() const;

    // Blocks of released samples, for a sender to fill and hand over.
    std::vector<uint8_t> TakeBuffer() { return m_pool->Take(); }

    HRESULT Stop();
    HRESULT Pause();
    HRESULT Run(int64_t startTime = 0);
    FilterState GetState() const;

    // ISampleRender
    HRESULT GetSample(SamplePtr* sample) override;
    HRESULT GetMediaType(MediaType* type) override;
    HRESULT ClearEnded() override;
    HRESULT SetEnded() override;
    HRESULT GrowQueue() override;
    HRESULT WaitForSample(std::chrono::milliseconds timeout) override;

    // ISampleRenderConfig
    HRESULT SetMode(int32_t mode) override;

private:
    friend class CSampleRenderInputPin;

    // With the filter lock held.
    HRESULT StopLocked();
    HRESULT PauseLocked();

    mutable std::mutex m_Lock;  // the filter lock, shared with the pin
    FilterState m_State = FilterState::kStopped;
    std::unique_ptr<CSampleRenderInputPin> m_pPin;
    // Shared with the samples, which may outlive the filter.
    SampleBufferPoolPtr m_pool = std::make_shared<SampleBufferPool>();
};

}  // namespace source
