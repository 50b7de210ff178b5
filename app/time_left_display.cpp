#include "app/time_left_display.h"

#include <chrono>

#include "app/status_line.h"

namespace app {

double TimeLeftDisplay::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TimeLeftDisplay::TimeLeftDisplay(engine::BatchController& batch, StatusLine& line, Clock clock,
                                 QObject* parent)
    : QObject(parent), batch_(batch), line_(line), clock_(std::move(clock)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TimeLeftDisplay::Refresh);
}

void TimeLeftDisplay::BatchStarted() {
    if (!batch_.busy()) return;
    keeper_.Start(clock_());
    timer_.start();
    Refresh();
}

void TimeLeftDisplay::BatchEnded() {
    timer_.stop();
    line_.SetRightText({});
}

void TimeLeftDisplay::Offer(const engine::ProgressDetail& detail) {
    std::lock_guard lock(offeredMutex_);
    offered_ = detail;
}

void TimeLeftDisplay::ForgetOffered() {
    std::lock_guard lock(offeredMutex_);
    offered_.reset();
}

void TimeLeftDisplay::Refresh() {
    if (!batch_.busy()) {
        line_.SetRightText({});
        return;
    }
    std::optional<engine::ProgressDetail> report;
    {
        std::lock_guard lock(offeredMutex_);
        report.swap(offered_);
    }
    const double now = clock_();
    if (report) keeper_.Report(batch_.currentRow(), *report, now);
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
        rows, batch_.currentRow(), batch_.settings().multipass ? 2 : 1,
        [&](size_t row) { return weights_.Of(engine::InputPathOf(rows[row])); }, now);
    line_.SetRightText(left ? QString::fromStdString(engine::TimeLeftText(*left)) : QString());
}

}  // namespace app
