/*
 * Connects engine::StopSignals to the event loop: a socket notifier watches the read end of its
 * pipe, and `onStop_` is called whenever Take reports a signal.
 */
#include "app/stop_signals.h"

#include <QSocketNotifier>

namespace app {

StopSignals::StopSignals(std::function<void()> onStop, QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)) {
    // When the signals are not being watched, no notifier is made and watching() stays false.
    if (!signals_.watching()) return;
    notifier_ = new QSocketNotifier(static_cast<qintptr>(signals_.ReadEnd()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (signals_.Take() && onStop_) onStop_();
    });
}

StopSignals::~StopSignals() {
    // The notifier goes before the pipe it watches.
    delete notifier_;
    notifier_ = nullptr;
}

}  // namespace app
