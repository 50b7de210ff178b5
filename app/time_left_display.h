// The whole batch's time left in the right part of the status line,
// refreshed every second while a batch runs, and "Paused" while it is.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "app/input_weights.h"
#include "batch/batch_runner.h"
#include "batch/batch_time_keeper.h"

namespace app {

class StatusLine;

class TimeLeftDisplay : public QObject {
    Q_OBJECT
public:
    // Seconds of a steady clock.
    using Clock = std::function<double()>;
    static double SteadySeconds();

    TimeLeftDisplay(engine::BatchRunner& batch, StatusLine& line, Clock clock = SteadySeconds,
                    QObject* parent = nullptr);

    // Window thread, each right after the batch did it.
    void BatchStarted();
    void BatchEnded();
    // A running row's latest progress report; any thread (the workers
    // offer every report, the next refresh takes the latest of each).
    void Offer(size_t row, const engine::ProgressDetail& detail);
    // Window thread, when a row's file has ended: what it offered last is stale.
    void ForgetOffered(size_t row);
    // Follows the batch's pause, takes the latest report, shows the figure.
    void Refresh();

private:
    engine::BatchRunner& batch_;
    StatusLine& line_;
    Clock clock_;
    QTimer timer_;
    engine::BatchTimeKeeper keeper_;
    InputWeights weights_;
    std::mutex offeredMutex_;
    std::map<size_t, engine::ProgressDetail> offered_;
};

}  // namespace app
