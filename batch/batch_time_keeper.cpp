/*
 * Keeps the clock of a running batch and what its rows report, and turns both into the batch's
 * seconds left. Start resets every field, and Pause and Resume fold paused time into
 * pausedSeconds_. Report records, per row, the latest detail, the most passes the row was seen to
 * run, its duration, and the first and latest point of each pass. FirstPassCost reads those pass
 * spans to learn what a first pass costs against the final one. SecondsLeft gathers each counted
 * row into a BatchWork for BatchSecondsLeft; Start must come before any report, since
 * ActiveSeconds measures from start_.
 */
#include "batch/batch_time_keeper.h"

#include <algorithm>

namespace engine {

void BatchTimeKeeper::Start(double now) {
    *this = BatchTimeKeeper{};
    start_ = now;
}

void BatchTimeKeeper::Pause(double now) {
    // A second Pause while paused keeps the first moment, so repeated pauses count once.
    if (!pausedAt_) pausedAt_ = now;
}

void BatchTimeKeeper::Resume(double now) {
    if (!pausedAt_) return;
    // The clamp keeps a clock reading earlier than the pause from taking converting time away.
    pausedSeconds_ += std::max(0.0, now - *pausedAt_);
    pausedAt_.reset();
}

double BatchTimeKeeper::ActiveSeconds(double now) const {
    // While paused, the figure stops at pausedAt_ and stays flat until Resume; for example, start
    // 100, 30 s paused earlier and now 200 give 70.
    return std::max(0.0, pausedAt_.value_or(now) - start_ - pausedSeconds_);
}

void BatchTimeKeeper::Report(size_t row, const ProgressDetail& detail, double now) {
    // Only the latest report of a row is kept; SecondsLeft reads it for a running row's passes
    // done.
    details_[row] = detail;
    // The first report of a file counts all its passes.
    int32_t& passes = passes_[row];
    // Passes never shrink, so passes - passesLeft tells the current pass. For example, a first
    // report with 2 left records 2, later reports with 1 left keep 2, and the floor of 1 still
    // names one pass when none are left.
    passes = std::max({passes, detail.passesLeft, 1});
    // Ticks are counted at 1e7 a second. A report without a duration keeps whatever duration an
    // earlier report gave.
    if (detail.durationTicks > 0) durations_[row] = static_cast<double>(detail.durationTicks) / 1e7;

    const double done = PassesDone(detail, passes);
    // The pass counts from 0: 2 passes with 1 left is pass 1, the final one, and the clamp keeps a
    // passesLeft above passes in range.
    const int32_t pass = std::clamp(passes - detail.passesLeft, 0, passes - 1);
    const double seconds = ActiveSeconds(now);
    // The share of this pass alone: 1.4 passes done in pass 1 give 0.4.
    const double share = done - pass;
    // The first report of a pass fixes both ends of its span, and later reports move only its end,
    // so the span covers the converting time and the share seen within that pass.
    auto [span, first] = spans_.try_emplace({row, pass}, PassSpan{seconds, share, seconds, share});
    if (!first) {
        span->second.toSeconds = seconds;
        span->second.toShare = share;
    }
}

double BatchTimeKeeper::FirstPassCost() const {
    // A pass tells its pace once it has run this long over this share of
    // the file; reports come about once a second.
    constexpr double kLeastSeconds = 10, kLeastShare = 0.2;
    auto pace = [&](size_t row, int32_t pass) -> std::optional<double> {
        auto it = spans_.find({row, pass});
        if (it == spans_.end()) return std::nullopt;
        const PassSpan& s = it->second;
        const double seconds = s.toSeconds - s.fromSeconds, share = s.toShare - s.fromShare;
        if (seconds < kLeastSeconds || share < kLeastShare) return std::nullopt;
        return seconds / share;  // converting seconds per whole pass
    };
    double first = 0, final = 0;
    for (const auto& [row, passes] : passes_) {
        // Only files of exactly two passes tell what a first pass of two costs.
        if (passes != 2) continue;
        const std::optional<double> a = pace(row, 0), b = pace(row, 1);
        if (!a || !b) continue;
        first += *a;
        final += *b;
    }
    // A ratio of sums, not a mean of ratios: first paces of 40 and 60 against final paces of 100
    // and 200 give 100 / 300, about 0.33.
    return final > 0 ? first / final : kFirstPassCostPrior;
}

std::optional<double> BatchTimeKeeper::SecondsLeft(const std::vector<FileListEntry>& rows,
                                                   size_t position, int32_t waitingPasses,
                                                   const WeightOf& weightOf, double now) const {
    // Rows at or before position are marked below, and the rest stay Waiting. When position is
    // past the end, every row becomes Done or Out.
    std::vector<RowStage> stages(rows.size(), RowStage::Waiting);
    for (size_t i = 0; i < rows.size() && i <= position; ++i)
        stages[i] = i == position                    ? RowStage::Running
                    : rows[i].status == RowStatus::Completed ? RowStage::Done
                                                         : RowStage::Out;
    return SecondsLeft(stages, waitingPasses, weightOf, now);
}

std::optional<double> BatchTimeKeeper::SecondsLeft(const std::vector<RowStage>& stages, int32_t waitingPasses,
                                                   const WeightOf& weightOf, double now) const {
    BatchWork work;
    work.activeSeconds = ActiveSeconds(now);
    work.firstPassCost = FirstPassCost();
    for (size_t i = 0; i < stages.size(); ++i) {
        if (stages[i] == RowStage::Out) continue;
        // Without weightOf a row knows neither size nor duration, so only a duration from its
        // reports can weigh it.
        const InputWeight weight = weightOf ? weightOf(i) : InputWeight{};
        BatchFileWork f;
        f.bytes = weight.bytes;
        auto duration = durations_.find(i);
        // A duration the reports gave is taken over the one weightOf knows.
        f.seconds = duration != durations_.end() ? std::optional<double>(duration->second) : weight.seconds;
        auto passes = passes_.find(i);
        // A row that never reported runs waitingPasses passes, at least one.
        f.passes = passes != passes_.end() ? passes->second : std::max(waitingPasses, 1);
        if (stages[i] == RowStage::Done) {
            f.passesDone = f.passes;
        } else if (stages[i] == RowStage::Running) {
            auto detail = details_.find(i);
            // A running row that has not reported yet keeps passesDone at 0.
            if (detail != details_.end()) f.passesDone = PassesDone(detail->second, f.passes);
        }
        work.files.push_back(f);
    }
    return BatchSecondsLeft(work);
}

// Any status other than Waiting or Completed counts as Out. A running index past the rows is
// ignored.
std::vector<RowStage> StagesOf(const std::vector<FileListEntry>& rows, const std::vector<size_t>& running) {
    std::vector<RowStage> stages;
    for (const FileListEntry& row : rows)
        stages.push_back(row.status == RowStatus::Waiting     ? RowStage::Waiting
                         : row.status == RowStatus::Completed ? RowStage::Done
                                                              : RowStage::Out);
    for (size_t row : running)
        if (row < stages.size()) stages[row] = RowStage::Running;
    return stages;
}

}  // namespace engine
