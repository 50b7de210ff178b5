#include "tests/app/live_input.h"

#include <fcntl.h>
#include <unistd.h>

namespace app_test {

SlowFeed::SlowFeed(const std::filesystem::path& fifo, std::string bytes) : bytes_(std::move(bytes)) {
    // Opened for reading too, so that opening does not wait for the
    // reader; non-blocking, so that a full pipe never holds the thread.
    fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    thread_ = std::thread([this] { Feed(); });
}

SlowFeed::~SlowFeed() {
    stop_.store(true);
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

void SlowFeed::Feed() {
    size_t fed = 0;
    while (!stop_.load() && fd_ >= 0 && fed < bytes_.size()) {
        const size_t chunk = std::min<size_t>(2048, bytes_.size() - fed);
        const ssize_t n = ::write(fd_, bytes_.data() + fed, chunk);
        if (n > 0) fed += static_cast<size_t>(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The end of the input: the reader sees it once the pipe is empty.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace app_test
