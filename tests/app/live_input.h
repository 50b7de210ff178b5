// Real conversions the window tests act on while they run: an input fed
// slowly through a named pipe, and a way to let the window's queued calls
// run until something holds.
#pragma once

#include <QApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace app_test {

// Far longer than the few seconds these take even under the sanitizers:
// reaching it fails the test instead of stalling it.
constexpr std::chrono::seconds kHangGuard{90};

// Lets the window's queued calls run until `done` holds; false at the guard.
template <typename Done>
bool RunEventsUntil(Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Writes a file into a named pipe a little at a time on its own thread, so
// that the conversion reading it is still running when the test acts.
class SlowFeed {
public:
    SlowFeed(const std::filesystem::path& fifo, std::string bytes);
    ~SlowFeed();
    SlowFeed(const SlowFeed&) = delete;
    SlowFeed& operator=(const SlowFeed&) = delete;

    bool opened() const { return fd_ >= 0; }

private:
    void Feed();

    std::string bytes_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace app_test
