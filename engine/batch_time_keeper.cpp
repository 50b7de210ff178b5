/*
 * Keeps a batch's converting clock and each row's latest progress, then turns row stages into a
 * BatchWork for BatchSecondsLeft. Start resets all state, Pause and Resume take paused spans out
 * of the clock, and Report records each row's detail, largest pass count and duration, which
 * SecondsLeft reads back by row index.
 */
#include "engine/batch_time_keeper.h"

#include <algorithm>

namespace engine {

void BatchTimeKeeper::Start(double now) {
    *this = BatchTimeKeeper{};
    start_ = now;
}

void BatchTimeKeeper::Pause(double now) {
    // A second Pause keeps the first pause time, so a span is never counted twice.
    if (!pausedAt_) pausedAt_ = now;
}

void BatchTimeKeeper::Resume(double now) {
    if (!pausedAt_) return;
    pausedSeconds_ += std::max(0.0, now - *pausedAt_);
    pausedAt_.reset();
}

double BatchTimeKeeper::ActiveSeconds(double now) const {
    // While paused the clock stops at the pause: start 10, 3 s paused, now 20 gives 7.
    return std::max(0.0, pausedAt_.value_or(now) - start_ - pausedSeconds_);
}

void BatchTimeKeeper::Report(size_t row, const ProgressDetail& detail) {
    details_[row] = detail;
    // The first report of a file counts all its passes.
    int32_t& passes = passes_[row];
    // The count only grows, so later reports with fewer passes left keep the first total; it is at
    // least 1.
    passes = std::max({passes, detail.passesLeft, 1});
    // Only a positive duration is kept, 1e7 ticks per second (3e8 ticks is 30 s).
    if (detail.durationTicks > 0) durations_[row] = static_cast<double>(detail.durationTicks) / 1e7;
}

std::optional<double> BatchTimeKeeper::SecondsLeft(const std::vector<FileListEntry>& rows,
                                                   size_t position, int32_t waitingPasses,
                                                   const WeightOf& weightOf, double now) const {
    std::vector<RowStage> stages(rows.size(), RowStage::Waiting);
    // Rows before `position` count as Done when completed and Out otherwise; later rows stay
    // Waiting.
    for (size_t i = 0; i < rows.size() && i <= position; ++i)
        stages[i] = i == position                    ? RowStage::Running
                    : rows[i].status == kStatusCompleted ? RowStage::Done
                                                         : RowStage::Out;
    return SecondsLeft(stages, waitingPasses, weightOf, now);
}

std::optional<double> BatchTimeKeeper::SecondsLeft(const std::vector<RowStage>& stages, int32_t waitingPasses,
                                                   const WeightOf& weightOf, double now) const {
    BatchWork work;
    work.activeSeconds = ActiveSeconds(now);
    for (size_t i = 0; i < stages.size(); ++i) {
        if (stages[i] == RowStage::Out) continue;
        const InputWeight weight = weightOf ? weightOf(i) : InputWeight{};
        BatchFileWork f;
        f.bytes = weight.bytes;
        auto duration = durations_.find(i);
        // A reported duration wins over the weight's own seconds.
        f.seconds = duration != durations_.end() ? std::optional<double>(duration->second) : weight.seconds;
        auto passes = passes_.find(i);
        // A row with no report yet is given `waitingPasses`, at least one.
        f.passes = passes != passes_.end() ? passes->second : std::max(waitingPasses, 1);
        if (stages[i] == RowStage::Done) {
            f.passesDone = f.passes;
        } else if (stages[i] == RowStage::Running) {
            auto detail = details_.find(i);
            if (detail != details_.end()) f.passesDone = PassesDone(detail->second, f.passes);
        }
        work.files.push_back(f);
    }
    return BatchSecondsLeft(work);
}

std::vector<RowStage> StagesOf(const std::vector<FileListEntry>& rows, const std::vector<size_t>& running) {
    std::vector<RowStage> stages;
    for (const FileListEntry& row : rows)
        stages.push_back(row.status.empty()                ? RowStage::Waiting
                         : row.status == kStatusCompleted ? RowStage::Done
                                                          : RowStage::Out);
    // Out-of-range indices are skipped.
    for (size_t row : running)
        if (row < stages.size()) stages[row] = RowStage::Running;
    return stages;
}

}  // namespace engine
