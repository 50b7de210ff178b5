#include "app/stop_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's writing end for the handler (a plain int: all it may touch).
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber) {
    const int saved = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    ::signal(signalNumber, SIG_DFL);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd_ = fds[0];
    writeEnd_ = fds[1];
    signalPipe.store(writeEnd_);
    notifier_ = new QSocketNotifier(static_cast<qintptr>(readEnd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kStopSignals) sigaction(signalNumber, &action, nullptr);
}

StopSignals::~StopSignals() {
    for (int signalNumber : kStopSignals) ::signal(signalNumber, SIG_DFL);
    signalPipe.store(-1);
    delete notifier_;
    notifier_ = nullptr;
    if (readEnd_ >= 0) ::close(readEnd_);
    if (writeEnd_ >= 0) ::close(writeEnd_);
}

void StopSignals::Drain() {
    char bytes[16];
    bool any = false;
    while (::read(readEnd_, bytes, sizeof bytes) > 0) any = true;
    if (any && onStop_) onStop_();
}

}  // namespace app
