// Compressed packets on their way from the demultiplexing thread to one
// decoding thread. The queue is capped in bytes: the demultiplexer waits
// while it is full (up to the limit it gives). A queue always takes one
// packet when empty, so a single packet larger than the cap cannot block it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "media/av_handles.h"

namespace source {

class PacketQueue {
public:
    explicit PacketQueue(size_t capBytes) : cap_(capBytes) {}

    enum class PushResult { kPushed, kFull, kDropped };
    // Takes the packet while the queue holds less than `limit` bytes (or
    // nothing), waiting at most `wait` for that; kFull leaves the packet with
    // the caller. A queue that has ended or closed drops it.
    PushResult PushWithin(media::PacketPtr* packet, size_t limit, std::chrono::milliseconds wait);
    // No more packets will come.
    void PushEnd();

    enum class PopResult { kPacket, kEnd, kClosed };
    // Waits for a packet or the end.
    PopResult Pop(media::PacketPtr* packet);

    // Wakes both sides for good: pushes are dropped, pops return kClosed.
    // Called on stop, and by a decoder that gives up, so that the
    // demultiplexer can never wait on a reader that is gone.
    void Close();

    size_t bytes() const;
    // Nothing queued, and more may come: the reader waits (or soon will).
    bool Starved() const;
    size_t cap() const { return cap_; }

private:
    const size_t cap_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<media::PacketPtr> packets_;
    size_t bytes_ = 0;
    bool ended_ = false;
    bool closed_ = false;
};

}  // namespace source
