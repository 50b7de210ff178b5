/*
 * Caches what each input weighs. Of answers at once from known_ or from a quick weighing. It
 * queues each path only the first time it is seen (asked_ remembers it), and starts the single
 * reader thread on that first request. Run takes paths in order, weighs each fully outside the
 * lock, and stores the result in known_ for later calls.
 */
#include "app/input_weights.h"

namespace app {

InputWeights::~InputWeights() {
    {
        std::lock_guard lock(mutex_);
        // Setting stop_ under the lock keeps the waiting thread from missing it. Paths still
        // queued are dropped; a file being read is finished first.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

engine::InputWeight InputWeights::Of(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = known_.find(path); it != known_.end()) return it->second;
        if (asked_.insert(path).second) {
            queue_.push_back(path);
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
    }
    wake_.notify_one();
    // The quick weighing runs after the lock is released, so the reader thread is not held up.
    return engine::WeighInput(path, false);
}

void InputWeights::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        const std::string path = std::move(queue_.front());
        queue_.pop_front();
        // The lock is released during the slow read, so Of on the window thread never waits on it.
        lock.unlock();
        // A file that cannot be weighed, even for want of memory, weighs
        // nothing known: nothing thrown may leave the thread.
        engine::InputWeight weight;
        try {
            weight = engine::WeighInput(path, true);
        } catch (...) {
            weight = {};
        }
        lock.lock();
        known_[path] = weight;
    }
}

}  // namespace app
