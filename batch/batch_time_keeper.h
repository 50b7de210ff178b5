// What a batch's owner learns while the batch runs (its files' reports, its
// pauses), turned into the batch's time left. Owner's thread only; times are
// seconds of a steady clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "batch/batch_time_left.h"
#include "batch/input_weight.h"
#include "batch/file_list_entry.h"

namespace engine {

// Where a row stands in a batch, for the time left.
enum class RowStage {
    Out,      // failed or stopped: its work does not count
    Waiting,  // not started yet
    Running,
    Done,     // completed
};

// The stages of a batch whose rows each run once and hold no status until
// they end, while the rows `running` run (any number at once).
std::vector<RowStage> StagesOf(const std::vector<FileListEntry>& rows, const std::vector<size_t>& running);

class BatchTimeKeeper {
public:
    // What is known of the input of a row, by its position.
    using WeightOf = std::function<InputWeight(size_t row)>;

    // A batch starts: what was learnt of the last one is forgotten.
    void Start(double now);
    // Pause time is not converting time.
    void Pause(double now);
    void Resume(double now);
    bool paused() const { return pausedAt_.has_value(); }
    // Converting time since Start, pauses left out.
    double ActiveSeconds(double now) const;

    // The latest progress report of a running row, taken at `now`.
    void Report(size_t row, const ProgressDetail& detail, double now);

    // What a first pass of two takes against the final pass: learnt from
    // the files of this batch whose two passes have each run long enough to
    // tell, kFirstPassCostPrior until one has.
    double FirstPassCost() const;

    // The rows as the batch holds them while row `position` runs: rows
    // before it count when they completed, the rows after it wait with
    // `waitingPasses` passes each.
    std::optional<double> SecondsLeft(const std::vector<FileListEntry>& rows, size_t position,
                                      int32_t waitingPasses, const WeightOf& weightOf,
                                      double now) const;
    // The rows by their stages; waiting rows run `waitingPasses` passes each.
    std::optional<double> SecondsLeft(const std::vector<RowStage>& stages, int32_t waitingPasses,
                                      const WeightOf& weightOf, double now) const;

private:
    // The first and the latest report of one pass of a row: converting
    // time and the share of the pass done.
    struct PassSpan {
        double fromSeconds = 0, fromShare = 0;
        double toSeconds = 0, toShare = 0;
    };

    double start_ = 0;
    double pausedSeconds_ = 0;
    std::optional<double> pausedAt_;
    std::map<size_t, ProgressDetail> details_;  // row -> its latest report
    std::map<size_t, double> durations_;  // row -> the duration its reports gave
    std::map<size_t, int32_t> passes_;    // row -> the passes it runs
    std::map<std::pair<size_t, int32_t>, PassSpan> spans_;  // (row, pass from 0) -> its span
};

}  // namespace engine
