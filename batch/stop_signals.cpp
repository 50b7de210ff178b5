#include "batch/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace engine {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// All the handler may touch: plain lock-free words.
std::atomic<int> signalPipe{-1};
std::atomic<StopSignals::InHandler> inHandler{nullptr};
std::atomic<int> firstSignal{0};
// A stop signal that came while no StopSignals was there to take it.
std::atomic<int> earlySignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<StopSignals::InHandler>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber) {
    const int saved = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signalNumber);
    if (StopSignals::InHandler action = inHandler.load()) action(signalNumber);
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    } else {
        earlySignal.store(signalNumber);
    }
    // A second one ends the program at once.
    ::signal(signalNumber, SIG_DFL);
    errno = saved;
}

// Catches every stop signal but `early`, one that came already: its
// second coming ends the program.
void Catch(int early) {
    struct sigaction handler {};
    handler.sa_handler = OnStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    for (int signalNumber : kStopSignals)
        if (signalNumber != early) sigaction(signalNumber, &handler, nullptr);
}

}  // namespace

void CatchStopSignalsAtStart() {
    Catch(earlySignal.load());
    sigset_t stops;
    sigemptyset(&stops);
    for (int signalNumber : kStopSignals) sigaddset(&stops, signalNumber);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

extern "C" void CatchStopSignalsAtStartEntry(int, char**, char**) { CatchStopSignalsAtStart(); }

StopSignals::StopSignals(InHandler action) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readEnd_ = fds[0];
        writeEnd_ = fds[1];
    }
    signalPipe.store(writeEnd_);
    inHandler.store(action);
    const int early = earlySignal.exchange(0);
    Catch(early);
    // One came while the program was starting: as if it came now.
    if (early != 0) {
        if (action) action(early);
        if (writeEnd_ >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(writeEnd_, &byte, 1);
        }
    }
}

StopSignals::~StopSignals() {
    for (int signalNumber : kStopSignals) ::signal(signalNumber, SIG_DFL);
    signalPipe.store(-1);
    inHandler.store(nullptr);
    if (readEnd_ >= 0) ::close(readEnd_);
    if (writeEnd_ >= 0) ::close(writeEnd_);
}

bool StopSignals::Take() {
    if (readEnd_ < 0) return First() != 0;
    char bytes[16];
    bool any = false;
    while (::read(readEnd_, bytes, sizeof bytes) > 0) any = true;
    return any;
}

int StopSignals::First() { return firstSignal.load(); }

}  // namespace engine
