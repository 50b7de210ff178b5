/*
 * Shows the batch's estimated time left as the status line's right text. Progress reports come in
 * through Offer into `offered_`, which Offer, ForgetOffered and Refresh share under
 * `offeredMutex_`. A one-second timer runs Refresh, which hands the reports to `keeper_`, follows
 * the batch's pause state, and writes "Paused" or the estimate. BatchStarted must come once the
 * batch is busy; BatchEnded stops the timer and clears the text.
 */
#include "app/time_left_display.h"

#include <chrono>

#include "app/status_line.h"

namespace app {

double TimeLeftDisplay::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TimeLeftDisplay::TimeLeftDisplay(engine::BatchRunner& batch, StatusLine& line, Clock clock,
                                 QObject* parent)
    : QObject(parent), batch_(batch), line_(line), clock_(std::move(clock)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TimeLeftDisplay::Refresh);
}

void TimeLeftDisplay::BatchStarted() {
    // A batch that is not busy starts no timer and no estimate.
    if (!batch_.busy()) return;
    keeper_.Start(clock_());
    timer_.start();
    // Refreshing at once shows something before the first tick, a second later.
    Refresh();
}

void TimeLeftDisplay::BatchEnded() {
    timer_.stop();
    line_.SetRightText({});
}

void TimeLeftDisplay::Offer(size_t row, const engine::ProgressDetail& detail) {
    std::lock_guard lock(offeredMutex_);
    // A newer report for a row replaces one not yet read, so only the latest per row reaches
    // `keeper_`.
    offered_[row] = detail;
}

void TimeLeftDisplay::ForgetOffered(size_t row) {
    std::lock_guard lock(offeredMutex_);
    offered_.erase(row);
}

void TimeLeftDisplay::Refresh() {
    if (!batch_.busy()) {
        line_.SetRightText({});
        return;
    }
    std::map<size_t, engine::ProgressDetail> reports;
    {
        std::lock_guard lock(offeredMutex_);
        // Swapping empties `offered_` and keeps the lock short while the reports are handled.
        reports.swap(offered_);
    }
    const double now = clock_();
    for (const auto& [row, report] : reports) keeper_.Report(row, report, now);
    // `keeper_` follows the batch's pause state at the time of this refresh.
    if (batch_.paused() != keeper_.paused()) {
        if (batch_.paused())
            keeper_.Pause(now);
        else
            keeper_.Resume(now);
    }
    if (keeper_.paused()) {
        line_.SetRightText(QStringLiteral("Paused"));
        return;
    }
    const auto& rows = batch_.rows();
    const std::optional<double> left = keeper_.SecondsLeft(
        batch_.Stages(), settings::PassCount(batch_.settings()),
        [&](size_t row) { return weights_.Of(engine::InputPathOf(rows[row])); }, now);
    // With no estimate, the right text is cleared.
    line_.SetRightText(left ? QString::fromStdString(engine::TimeLeftText(*left)) : QString());
}

}  // namespace app
