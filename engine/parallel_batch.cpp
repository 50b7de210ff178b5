/*
 * Runs the rows through a fixed set of lanes, each an engine with its own sink, so that several
 * files convert at once. Each sink hook is wrapped to add the lane's current row. Start fills
 * every lane; each OnJobFinished ends that lane's engine, records the outcome and starts the next
 * waiting row there. Stop sets a flag that keeps rows from starting and turns the rest to
 * Canceled.
 */
#include "engine/parallel_batch.h"

#include <algorithm>
#include <optional>

namespace engine {

// One engine and its sink, converting one row at a time. `row` is written on
// the owner's thread only while no conversion runs on the engine (before its
// Start, after its End), so the sink's hooks read it on the engine's thread
// without a lock.
struct ParallelBatch::Lane {
    std::optional<size_t> row;
    std::unique_ptr<ProgressSink> sink;
    std::unique_ptr<ConversionEngine> engine;  // ended before its sink goes
};

ParallelBatch::ParallelBatch(const settings::DeviceProfile& profile, const settings::ConversionSettings& s,
                             size_t jobs, const EngineMaker& makeEngine, SinkHooks sinkHooks, Hooks hooks)
    : profile_(profile), settings_(s), sinkHooks_(std::move(sinkHooks)), hooks_(std::move(hooks)) {
    // A `jobs` of 0 still makes one lane.
    for (size_t i = 0; i < std::max<size_t>(jobs, 1); ++i) {
        auto lane = std::make_unique<Lane>();
        // The raw pointer stays valid after the unique_ptr moves into lanes_, because the Lane
        // object itself never moves.
        Lane* self = lane.get();
        ProgressSink::Hooks laneHooks;
        if (sinkHooks_.showStatus)
            laneHooks.showStatus = [this, self](const std::string& text) { sinkHooks_.showStatus(*self->row, text); };
        if (sinkHooks_.finished)
            laneHooks.finished = [this, self](Outcome outcome, int32_t, const std::string& reason) {
                sinkHooks_.finished(*self->row, outcome, reason);
            };
        if (sinkHooks_.detail)
            laneHooks.detail = [this, self](const ProgressDetail& d) { sinkHooks_.detail(*self->row, d); };
        if (sinkHooks_.warning)
            laneHooks.warning = [this, self](const std::string& text) { sinkHooks_.warning(*self->row, text); };
        lane->sink = std::make_unique<ProgressSink>(std::move(laneHooks));
        lane->engine = makeEngine();
        lanes_.push_back(std::move(lane));
    }
}

ParallelBatch::~ParallelBatch() {
    // Every engine is ended before the members go, so no engine thread calls a destroyed sink.
    for (auto& lane : lanes_) lane->engine->End();
}

size_t ParallelBatch::AddFile(const std::string& inputPath, const FactEdits& edits,
                              const media::TrackChoice& tracks) {
    if (started_) return SIZE_MAX;
    FileListEntry row = MakeEntry(inputPath);
    row.factEdits = edits;
    row.tracks = tracks;
    // Made unique against the rows already added, so that inputs sharing a name get different
    // output names.
    row.outputName = UniqueOutputName(rows_, row.outputName);
    rows_.push_back(std::move(row));
    return rows_.size() - 1;
}

void ParallelBatch::ShowFailurePercent(bool show) {
    for (auto& lane : lanes_) lane->sink->ShowFailurePercent(show);
}

void ParallelBatch::SetNoteHook(std::function<void(size_t row, const std::string& words)> note) {
    for (auto& lane : lanes_) {
        Lane* self = lane.get();
        lane->sink->SetNoteHook([note, self](const std::string& words) { note(*self->row, words); });
    }
}

void ParallelBatch::SetStatus(size_t row, std::string_view status, std::string failure) {
    rows_[row].status = std::string(status);
    // Only a Failed status keeps a reason; any other status clears the row's earlier one.
    rows_[row].failure = status == kStatusFailed ? std::move(failure) : std::string();
    if (hooks_.rowChanged) hooks_.rowChanged(row);
}

bool ParallelBatch::StartNext(Lane& lane) {
    while (!stopping_.load() && next_ < rows_.size()) {
        // next_ advances before the start, so a row that fails to start is never tried again.
        const size_t p = next_++;
        lane.row = p;
        RowStart start = StartRow(rows_, p, *lane.engine, *lane.sink, settings_, profile_, hooks_.statusLine,
                                  hooks_.rowChanged);
        if (start.started) {
            // A stop that came while the start cleared the sink's request.
            if (stopping_.load()) lane.sink->RequestCancel();
            return true;
        }
        // A failed start leaves the lane free, and the loop tries the following row on it.
        lane.row.reset();
        SetStatus(p, kStatusFailed, std::move(start.failure));
    }
    // A stop leaves the rows that never started canceled, with no output.
    for (; stopping_.load() && next_ < rows_.size(); ++next_) SetStatus(next_, kStatusCanceled);
    return false;
}

void ParallelBatch::Start() {
    if (started_) return;
    started_ = true;
    for (auto& lane : lanes_) StartNext(*lane);
    // busy_ stays false when no row could start, for example a batch of one unreadable file.
    busy_ = !RunningRows().empty();
}

void ParallelBatch::OnJobFinished(size_t row, Outcome outcome, std::string failure) {
    // A notice for a row that is on no lane is ignored.
    auto lane = std::find_if(lanes_.begin(), lanes_.end(), [&](const auto& l) { return l->row == row; });
    if (lane == lanes_.end()) return;
    (*lane)->engine->End();
    (*lane)->row.reset();
    rows_[row].outputWritten = (*lane)->engine->OutputWritten();
    SetStatus(row, StatusText(outcome), std::move(failure));
    StartNext(**lane);
    busy_ = !RunningRows().empty();
}

void ParallelBatch::Stop() {
    stopping_.store(true);
    // lanes_ is never resized after construction, so walking it here does not race the owner.
    for (const auto& lane : lanes_) lane->sink->RequestCancel();
}

std::vector<size_t> ParallelBatch::RunningRows() const {
    std::vector<size_t> running;
    for (const auto& lane : lanes_)
        if (lane->row) running.push_back(*lane->row);
    std::sort(running.begin(), running.end());
    return running;
}

}  // namespace engine
