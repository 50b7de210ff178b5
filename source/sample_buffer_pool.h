// Byte blocks of delivered samples, kept for reuse: a picture of a large
// source is megabytes, and a fresh block for each one costs the zero fill
// and the page faults of new memory on every frame. A sample gives its block
// back when it is released; the decoding thread takes one for the next frame.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace source {

class SampleBufferPool {
public:
    // Blocks kept at most: about what a queue holds when the worker waits
    // on the other stream and the queue limit has grown.
    static constexpr size_t kKept = 32;

    // An empty block, with the capacity of an earlier one when there is one.
    std::vector<uint8_t> Take() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return {};
        std::vector<uint8_t> block = std::move(free_.back());
        free_.pop_back();
        return block;
    }

    void Give(std::vector<uint8_t>&& block) {
        if (block.capacity() == 0) return;
        std::lock_guard lock(mutex_);
        if (free_.size() < kKept) free_.push_back(std::move(block));
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> free_;
};

using SampleBufferPoolPtr = std::shared_ptr<SampleBufferPool>;

}  // namespace source
