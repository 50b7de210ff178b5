#include "source/packet_queue.h"

namespace source {

namespace {
size_t PacketBytes(const AVPacket* p) { return p->size > 0 ? static_cast<size_t>(p->size) : 0; }
}  // namespace

bool PacketQueue::Push(PacketPtr packet) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || packets_.empty() || bytes_ < cap_; });
    if (closed_) return false;
    bytes_ += PacketBytes(packet.get());
    packets_.push_back(std::move(packet));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void PacketQueue::PushEnd() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

PacketQueue::PopResult PacketQueue::Pop(PacketPtr* packet) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !packets_.empty() || ended_; });
    if (closed_) return PopResult::kClosed;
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

size_t PacketQueue::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace source
