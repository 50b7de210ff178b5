#include "source/packet_queue.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using media::PacketPtr;
using source::PacketQueue;
using Result = PacketQueue::PushResult;
constexpr std::chrono::milliseconds kNoWait{0};

media::PacketPtr Packet(int bytes) {
    media::PacketPtr packet(av_packet_alloc());
    if (packet && av_new_packet(packet.get(), bytes) < 0) packet.reset();
    return packet;
}

}  // namespace

TEST(PacketQueue, TakesPacketsUpToTheLimitGivenAndKeepsTheRestWithTheCaller) {
    PacketQueue queue(1000);
    EXPECT_TRUE(queue.Starved());
    media::PacketPtr big = Packet(5000);
    EXPECT_EQ(queue.PushWithin(&big, queue.cap(), kNoWait), Result::kPushed);  // an empty queue takes anything
    EXPECT_FALSE(queue.Starved());
    media::PacketPtr next = Packet(10);
    EXPECT_EQ(queue.PushWithin(&next, queue.cap(), kNoWait), Result::kFull);
    ASSERT_TRUE(next);  // still the caller's
    // A larger limit (the other stream has run dry) lets it in.
    EXPECT_EQ(queue.PushWithin(&next, 8000, kNoWait), Result::kPushed);
    EXPECT_EQ(queue.bytes(), 5010u);

    // A waiting push goes in once a pop makes room.
    media::PacketPtr popped;
    EXPECT_EQ(queue.Pop(&popped), PacketQueue::PopResult::kPacket);
    EXPECT_EQ(popped->size, 5000);
    media::PacketPtr third = Packet(10);
    EXPECT_EQ(queue.PushWithin(&third, queue.cap(), kNoWait), Result::kPushed);

    // Once ended, packets are dropped and what was queued still comes out.
    queue.PushEnd();
    EXPECT_FALSE(queue.Starved());
    media::PacketPtr late = Packet(10);
    EXPECT_EQ(queue.PushWithin(&late, queue.cap(), kNoWait), Result::kDropped);
    EXPECT_FALSE(late);
    EXPECT_EQ(queue.Pop(&popped), PacketQueue::PopResult::kPacket);
    EXPECT_EQ(queue.Pop(&popped), PacketQueue::PopResult::kPacket);
    EXPECT_EQ(queue.Pop(&popped), PacketQueue::PopResult::kEnd);
}
