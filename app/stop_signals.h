// The stop signals (see batch/stop_signals.h) as a call on the window
// thread, so that the window can stop its running files and finish them
// before the program ends.
#pragma once

#include <QObject>
#include <functional>

#include "batch/stop_signals.h"

class QSocketNotifier;

namespace app {

class StopSignals : public QObject {
public:
    // From now on SIGINT, SIGTERM and SIGHUP call `onStop` on this thread;
    // the same signal a second time ends the program at once. One object
    // at a time; the destructor gives the signals their default actions back.
    explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool watching() const { return notifier_ != nullptr; }

private:
    std::function<void()> onStop_;
    engine::StopSignals signals_;
    QSocketNotifier* notifier_ = nullptr;  // a child of this object
};

}  // namespace app
