// Ctrl+C in the terminal that started the program, a closed terminal and a
// polite kill (as at the end of a desktop session) arrive as a call on the
// window thread, so that the window can stop a running file and finish it
// before the program ends.
#pragma once

#include <QObject>
#include <functional>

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
    void Drain();

    std::function<void()> onStop_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;  // a child of this object
};

}  // namespace app
