/*
 * Keeps packets in a byte-counted deque under one mutex. A single condition variable is notified
 * on every change, so pushers waiting for room and poppers waiting for packets share it. PushEnd
 * lets poppers drain what is queued before they see kEnd, while Close clears everything and makes
 * both sides return at once.
 */
#include "source/packet_queue.h"

namespace source {

namespace {
// A packet with a zero or negative size counts as no bytes.
size_t PacketBytes(const AVPacket* p) { return p->size > 0 ? static_cast<size_t>(p->size) : 0; }
}  // namespace

PacketQueue::PushResult PacketQueue::PushWithin(media::PacketPtr* packet, size_t limit, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The limit comes from the caller, not from cap_. After a timeout the state is checked again
    // below.
    changed_.wait_for(lock, wait, [this, limit] { return closed_ || ended_ || packets_.empty() || bytes_ < limit; });
    if (closed_ || ended_) {
        packet->reset();
        return PushResult::kDropped;
    }
    // An empty queue always takes a packet. With a 1 MB limit, a 3 MB packet goes in and leaves 3
    // MB queued, so the next push waits.
    if (!packets_.empty() && bytes_ >= limit) return PushResult::kFull;
    packets_.push_back(std::move(*packet));
    bytes_ += PacketBytes(packets_.back().get());
    lock.unlock();
    changed_.notify_all();
    return PushResult::kPushed;
}

void PacketQueue::PushEnd() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

PacketQueue::PopResult PacketQueue::Pop(media::PacketPtr* packet) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !packets_.empty() || ended_; });
    // Close has already dropped whatever was queued.
    if (closed_) return PopResult::kClosed;
    // The queue is empty here only because the end was pushed.
    if (packets_.empty()) return PopResult::kEnd;
    *packet = std::move(packets_.front());
    packets_.pop_front();
    bytes_ -= PacketBytes(packet->get());
    lock.unlock();
    changed_.notify_all();
    return PopResult::kPacket;
}

void PacketQueue::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        packets_.clear();
        bytes_ = 0;
    }
    changed_.notify_all();
}

bool PacketQueue::Starved() const {
    std::lock_guard lock(mutex_);
    return packets_.empty() && !ended_ && !closed_;
}

size_t PacketQueue::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace source
