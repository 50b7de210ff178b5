/*
 * Runs the batch's rows through lanes, each an engine with its own progress sink. Start resets the
 * counters and gives every lane a row. TryStart settles the output name, then opens and starts the
 * engine. The owner's OnJobFinished ends that lane's engine, records the outcome and starts the
 * next row on it. EndIfIdle reports batchEnded once no lane holds a row. Output names are kept
 * unique among the rows and off the batch's inputs by file identity. A device subfolder made for a
 * file is removed again when nothing was written into it.
 */
#include "batch/batch_runner.h"
#include "batch/disc_rows.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "batch/file_identity.h"
#include "batch/row_choice.h"
#include "settings/track_settings.h"

namespace engine {

// One engine and its sink, converting one row at a time. `row` is written on
// the owner's thread only while no conversion runs on the engine (before its
// Start, after its End), so the sink's hooks read it on the engine's thread
// without a lock.
struct BatchRunner::Lane {
    // The row this lane converts; it is empty while the lane is idle, which EndIfIdle, RunningRows
    // and PercentOf test.
    std::optional<size_t> row;
    std::string output;                 // the running file's output path
    std::string madeFolder;             // the device folder made for it, if any
    // Atomic because the detail hook stores it on the engine's thread while PercentOf reads it on
    // the owner's thread.
    std::atomic<int32_t> percent{0};    // its latest report
    std::unique_ptr<ProgressSink> sink;
    std::unique_ptr<ConversionEngine> engine;  // ended before its sink goes
};

// Splits at the last dot, so "a.b.mkv" keeps "a.b" as its stem and ".mkv" as its extension, and a
// name without a dot gets an empty extension. The loop runs until `taken` refuses no candidate.
std::string FirstFreeName(const std::string& name, const std::function<bool(const std::string&)>& taken,
                          size_t longest) {
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string whole = FittedName(stem, {}, ext, longest);
    if (!taken(whole)) return whole;
    for (int n = 2;; ++n) {
        // The counter starts at 2, so a first clash of "clip.mp4" gives "clip (2).mp4" and the
        // next gives "clip (3).mp4".
        std::string candidate = FittedName(stem, " (" + std::to_string(n) + ")", ext, longest);
        if (!taken(candidate)) return candidate;
    }
}

// Names are compared byte for byte, and `longest` takes its default.
std::string UniqueOutputName(const std::vector<FileListEntry>& rows, const std::string& outputName) {
    return FirstFreeName(outputName, [&](const std::string& name) {
        return std::any_of(rows.begin(), rows.end(), [&](const FileListEntry& r) { return r.outputName == name; });
    });
}

namespace {

// An input whose identity cannot be read is left out, so it never blocks a name.
std::vector<FileIdentity> InputIdentities(const std::vector<FileListEntry>& rows) {
    std::vector<FileIdentity> inputs;
    for (const FileListEntry& row : rows)
        if (std::optional<FileIdentity> id = IdentityOf(InputPathOf(row))) inputs.push_back(*id);
    return inputs;
}

}  // namespace

std::string NameOffInputs(const std::vector<FileListEntry>& rows, size_t p, const std::string& folder,
                          size_t longest) {
    const std::vector<FileIdentity> inputs = InputIdentities(rows);
    auto isInput = [&](const std::string& path) {
        const std::optional<FileIdentity> id = IdentityOf(path);
        return id && std::find(inputs.begin(), inputs.end(), *id) != inputs.end();
    };
    const std::string& current = rows[p].outputName;
    const bool fits = current.size() <= longest;
    // A fitting name that resolves to no input in `folder` is kept even when another row shares
    // it; other rows are checked only once a new name is sought.
    if (fits && !isInput(folder + current)) return current;
    // A name that fits but names an input is replaced, starting again from the name OutputNameOf
    // derives from the input name. A name that is too long is refitted from itself. Row p's own
    // current name is never counted as taken.
    return FirstFreeName(fits ? OutputNameOf(rows[p].inputName) : current, [&](const std::string& name) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (i != p && rows[i].outputName == name) return true;
        return isInput(folder + name);
    }, longest);
}

bool WantsConverting(const FileListEntry& row, const std::string& outputFolder) {
    if (row.status != RowStatus::Completed) return true;
    std::error_code ec;
    // When exists fails with an error it returns false, so such a Completed row is converted
    // again.
    return !std::filesystem::exists(OutputPathOf(row, outputFolder), ec);
}

BatchRunner::BatchRunner(const settings::DeviceProfile& profile, EngineMaker makeEngine, Hooks hooks,
                         ProgressSink::Clock clock)
    : profile_(profile),
      makeEngine_(std::move(makeEngine)),
      hooks_(std::move(hooks)),
      clock_(std::move(clock)),
      settings_(settings::DefaultSettings(profile)) {
    // One lane exists from construction, so sink(0) is valid before any SetLanes.
    MakeLanes(1, 0);
}

BatchRunner::~BatchRunner() {
    // Stop asks every sink to cancel first. Each pause is then lifted before End, which waits for
    // its engine, because a paused file waits at its next report.
    Stop();
    for (auto& lane : lanes_) {
        lane->sink->SetPaused(false);
        lane->engine->End();
    }
}

void BatchRunner::MakeLanes(size_t count, int32_t encoderThreads) {
    count = std::max<size_t>(count, 1);
    // A different encoder-thread count drops every lane, so every engine is made anew with that
    // count. Otherwise lanes are only trimmed from the end or added.
    if (encoderThreads != laneThreads_) lanes_.clear();
    laneThreads_ = encoderThreads;
    if (lanes_.size() > count) lanes_.resize(count);
    while (lanes_.size() < count) {
        auto lane = std::make_unique<Lane>();
        // The hooks capture the raw Lane pointer, which stays valid as lanes_ grows because the
        // unique_ptr keeps each Lane at a fixed address.
        Lane* self = lane.get();
        ProgressSink::Hooks sinkHooks;
        sinkHooks.showStatus = [this, self](const std::string& text) {
            if (hooks_.progressText) hooks_.progressText(*self->row, text);
        };
        sinkHooks.finished = [this, self](Outcome outcome, int32_t, const std::string& reason) {
            if (hooks_.finished) hooks_.finished(*self->row, outcome, reason);
        };
        sinkHooks.detail = [this, self](const ProgressDetail& d) {
            // The percent is stored before the hook runs, so PercentOf sees it even when no detail
            // hook is set.
            self->percent.store(d.percent);
            if (hooks_.detail) hooks_.detail(*self->row, d);
        };
        sinkHooks.warning = [this, self](const std::string& text) {
            if (hooks_.warning) hooks_.warning(*self->row, text);
        };
        lane->sink = std::make_unique<ProgressSink>(std::move(sinkHooks), clock_);
        lane->sink->SetNoteHook([this, self](const std::string& words) {
            if (hooks_.note) hooks_.note(*self->row, words);
        });
        lane->sink->ShowFailurePercent(showFailurePercent_);
        // A new sink learns the row count at once; AddRow keeps the existing sinks up to date.
        lane->sink->SetRowCount(Count());
        lane->engine = makeEngine_(encoderThreads);
        lanes_.push_back(std::move(lane));
    }
}

void BatchRunner::SetLanes(size_t lanes, int32_t encoderThreads) {
    wantedLanes_ = std::max<size_t>(lanes, 1);
    wantedThreads_ = encoderThreads;
    // While a batch runs only the wish is stored, and Start applies it through MakeLanes.
    if (!busy_) MakeLanes(wantedLanes_, wantedThreads_);
}

void BatchRunner::ShowFailurePercent(bool show) {
    showFailurePercent_ = show;
    for (auto& lane : lanes_) lane->sink->ShowFailurePercent(show);
}

size_t BatchRunner::AddFile(const std::string& inputPath) { return AddRow(MakeEntry(inputPath)); }

bool BatchRunner::SetRowOptions(size_t index, RowOptions options) {
    // Only a Converting row refuses; a waiting row in a running batch may still change, and the
    // change applies when it starts.
    if (index >= rows_.size() || rows_[index].status == RowStatus::Converting) return false;
    rows_[index].options = std::move(options);
    if (hooks_.rowChanged) hooks_.rowChanged(index);
    return true;
}

void BatchRunner::AddNote(size_t index, std::string text) {
    if (index >= rows_.size()) return;
    rows_[index].notes.push_back(std::move(text));
    if (hooks_.rowChanged) hooks_.rowChanged(index);
}

size_t BatchRunner::AddRow(FileListEntry row) {
    row.outputName = UniqueOutputName(rows_, row.outputName);
    // A row that was converting when its list was kept waits for its turn.
    if (row.status == RowStatus::Converting) row.status = RowStatus::Waiting;
    rows_.push_back(std::move(row));
    // During a batch a false leftOut_ entry is appended so the new row is taken.
    // KeepRunningOutputsOff then renames a running output that turns out to be this row's input.
    if (busy_) leftOut_.push_back(false);
    for (auto& lane : lanes_) lane->sink->SetRowCount(Count());
    if (busy_) KeepRunningOutputsOff(rows_.back());
    return rows_.size() - 1;
}

bool BatchRunner::RemoveRow(size_t index) {
    if (busy_ || index >= rows_.size()) return false;
    // next_, leftOut_ and each lane's row hold positions in rows_, so positions may only shift
    // while idle.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool BatchRunner::ResetRow(size_t index) {
    if (busy_ || index >= rows_.size()) return false;
    SetStatus(index, RowStatus::Waiting);
    return true;
}

bool BatchRunner::MoveRow(size_t from, size_t to) {
    if (busy_ || from >= rows_.size() || to >= rows_.size()) return false;
    FileListEntry row = std::move(rows_[from]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` indexes the list after the removal: moving 0 to 2 in [a, b, c] gives [b, c, a].
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(row));
    return true;
}

bool BatchRunner::Clear() {
    if (busy_) return false;
    rows_.clear();
    return true;
}

void BatchRunner::SetStatus(size_t p, RowStatus status, std::string failure) {
    rows_[p].status = status;
    // The failure text is kept only for Failed; any other status clears it.
    rows_[p].failure = status == RowStatus::Failed ? std::move(failure) : std::string();
    if (hooks_.rowChanged) hooks_.rowChanged(p);
}

void BatchRunner::KeepRunningOutputsOff(const FileListEntry& added) {
    // The added row's input identity is compared with each running lane's output identity; a match
    // means the new input is the file being written.
    const std::optional<FileIdentity> input = IdentityOf(InputPathOf(added));
    if (!input) return;
    for (auto& lane : lanes_) {
        if (!lane->row || IdentityOf(lane->output) != input) continue;
        const size_t p = *lane->row;
        FileListEntry& row = rows_[p];
        // The folder is the output path minus the row's name, e.g. "/out/100MNV01/a.mp4" minus
        // "a.mp4" gives "/out/100MNV01/".
        const std::string folder = lane->output.substr(0, lane->output.size() - row.outputName.size());
        const std::string name = NameOffInputs(rows_, p, folder, LongestNameIn(folder));
        // Too late when the running file already has its name: then the
        // added input is that new file, and nothing was written over it.
        if (name == row.outputName || !lane->engine->MoveOutput(folder + name)) continue;
        row.outputName = name;
        lane->output = folder + name;
        // The recorded path is updated only when one was recorded.
        if (!row.record.outputPath.empty()) row.record.outputPath = lane->output;
        if (hooks_.rowChanged) hooks_.rowChanged(p);
    }
}

// A device's folder (the PSP's "100MNV01" in the output folder) is made
// as a file is about to go into it, and goes again when none did: the
// output folder holds no empty one. The output folder itself is never
// made here.
std::string BatchRunner::MakeDeviceFolder(const std::string& output) const {
    if (profile_.outputSubfolders.empty()) return {};
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    std::error_code ec;
    // The result is empty when the profile has no subfolders, or when create_directory made
    // nothing because the folder was already there or an error occurred. Only folders made here
    // are later removed.
    return std::filesystem::create_directory(folder, ec) && !ec ? folder.string() : std::string();
}

void BatchRunner::DropMadeFolder(Lane& lane) {
    // exchange empties the lane's field whichever way this function returns.
    const std::string folder = std::exchange(lane.madeFolder, {});
    if (folder.empty()) return;
    // A file still running into it (with no name yet) takes it over.
    for (auto& other : lanes_)
        if (other.get() != &lane && other->row && std::filesystem::path(other->output).parent_path() == folder) {
            other->madeFolder = folder;
            return;
        }
    std::error_code ec;
    // The folder is removed only when it is empty and the check itself succeeded; an error leaves
    // it in place.
    if (std::filesystem::is_empty(folder, ec) && !ec) std::filesystem::remove(folder, ec);
}

bool BatchRunner::TryStart(Lane& lane, size_t p) {
    const int32_t pos = static_cast<int32_t>(p);
    const int32_t count = Count();
    FileListEntry& row = rows_[p];
    // The output path as the row starts, its name kept off the inputs and
    // short enough for its folder.
    std::string output = StartOutputPath(row, settings_, profile_);
    const std::string folder = output.substr(0, output.size() - row.outputName.size());
    // The name is settled before the device folder is made and the engine is opened. On any
    // failure, the engine is ended, the lane's row is reset and its made folder is dropped, and
    // only then is the row marked Failed with the engine's reason.
    const std::string name = NameOffInputs(rows_, p, folder, LongestNameIn(folder));
    if (name != row.outputName) {
        row.outputName = name;
        if (hooks_.rowChanged) hooks_.rowChanged(p);
        // The path is rebuilt because StartOutputPath builds it from the new name.
        output = StartOutputPath(row, settings_, profile_);
    }
    const std::string& shownName = row.inputName;
    if (hooks_.statusLine) hooks_.statusLine(OpeningText(pos, count, shownName));
    lane.madeFolder = MakeDeviceFolder(output);
    // The row is set before the engine is touched, because the sink hooks read it on the engine's
    // thread.
    lane.row = p;
    lane.percent.store(0);
    lane.sink->ClearCancel();
    lane.sink->SetRow(pos, count, row.inputName);
    lane.engine->ChooseTracks({settings::TrackPreferencesOf(settings_), TracksOf(row)});
    // The title is the output name without its extension; when there is no dot, rfind returns npos
    // and the whole name is used.
    lane.engine->ChooseTitle(DiscTitleOf(row), row.outputName.substr(0, row.outputName.rfind('.')));
    media::Result started = lane.engine->OpenInput(InputPathOf(row));
    if (started.ok()) {
        lane.engine->SetFactEdits(FactsOf(row));
        settings::ConversionSettings rowSettings = settings_;
        // For a PSP the row's recorded format replaces the settings' format, on a copy, so
        // settings_ is unchanged.
        if (profile_.kind == settings::DeviceKind::Psp) rowSettings.format = row.record.format;
        started = lane.engine->Start(output, settings::MakeJobParams(rowSettings, profile_), *lane.sink);
    }
    if (started.ok()) {
        // The output path is kept only for a started file; KeepRunningOutputsOff and
        // DropMadeFolder compare against it.
        lane.output = std::move(output);
        // What the row said of an earlier run no longer holds.
        row.status = RowStatus::Converting;
        row.failure.clear();
        row.notes.clear();
        row.earlierKept = false;
        // started_ counts successful starts; EndIfIdle treats zero as NoneStarted.
        ++started_;
        if (hooks_.rowStarted) hooks_.rowStarted(p);
        return true;
    }
    lane.engine->End();
    lane.row.reset();
    DropMadeFolder(lane);
    if (hooks_.statusLine) hooks_.statusLine(StartFailedText(pos, count, shownName));
    ++failed_;
    SetStatus(p, RowStatus::Failed, std::move(started.reason));
    return false;
}

bool BatchRunner::StartNext(Lane& lane) {
    // next_ is shared by every lane, so each row is handed to one lane only. A row that fails to
    // start is passed over and the loop tries the next one.
    while (!stopping_.load() && next_ < rows_.size()) {
        if (LeftOut(next_)) {
            ++next_;
            continue;
        }
        if (TryStart(lane, next_++)) {
            // A stop that came while the start cleared the sink's request.
            if (stopping_.load()) lane.sink->RequestCancel();
            return true;
        }
    }
    // The rows the stop kept from starting that were never tried; the
    // others keep what an earlier batch made of them.
    for (; stopping_.load() && next_ < rows_.size(); ++next_)
        if (!LeftOut(next_) && rows_[next_].status == RowStatus::Waiting) SetStatus(next_, RowStatus::Canceled);
    return false;
}

void BatchRunner::Start(StartRows which) {
    if (rows_.empty() || busy_) return;
    MakeLanes(wantedLanes_, wantedThreads_);
    next_ = 0;
    leftOut_.assign(rows_.size(), false);
    if (which == StartRows::NotDone)
        for (size_t p = 0; p < rows_.size(); ++p) leftOut_[p] = !WantsConverting(rows_[p], settings_.outputFolder);
    failed_ = 0;
    converted_ = 0;
    failedLater_ = 0;
    started_ = 0;
    busy_ = true;
    // Each lane takes its first row. When none could start, EndIfIdle ends the batch at once.
    for (auto& lane : lanes_) StartNext(*lane);
    EndIfIdle();
}

void BatchRunner::Cancel() {
    if (!busy_) return;
    Stop();
    SetPaused(false);
}

void BatchRunner::Stop() {
    // The flag is set first; StartNext checks it after a start and requests the cancel again,
    // because TryStart clears the sink's request.
    stopping_.store(true);
    for (const auto& lane : lanes_) lane->sink->RequestCancel();
}

void BatchRunner::SetPaused(bool paused) {
    if (!busy_) return;
    paused_ = paused;
    for (auto& lane : lanes_) lane->sink->SetPaused(paused);
}

void BatchRunner::OnJobFinished(size_t row, Outcome outcome, std::string failure) {
    // A call for a row that no lane holds, or one that comes while idle, is ignored. End runs
    // before the lane is cleared and before OutputWritten and EarlierOutputKept are read.
    auto it = std::find_if(lanes_.begin(), lanes_.end(), [&](const auto& l) { return l->row == row; });
    if (!busy_ || it == lanes_.end()) return;
    Lane& lane = **it;
    lane.engine->End();
    lane.row.reset();
    lane.output.clear();
    rows_[row].outputWritten = lane.engine->OutputWritten();
    rows_[row].earlierKept = lane.engine->EarlierOutputKept();
    // A made folder is dropped only when this file wrote nothing; otherwise the field is just
    // cleared, so the folder stays.
    if (!rows_[row].outputWritten) DropMadeFolder(lane);
    lane.madeFolder.clear();
    const RowStatus status = StatusOf(outcome);
    if (status == RowStatus::Completed) ++converted_;
    if (status == RowStatus::Failed) ++failedLater_;
    SetStatus(row, status, std::move(failure));
    // The freed lane takes the next row at once, and EndIfIdle then checks whether every lane is
    // empty.
    StartNext(lane);
    EndIfIdle();
}

void BatchRunner::EndIfIdle() {
    // Returns while any lane still runs. For example, with 3 rows where one fails to start, two
    // complete and shutdown is not set, the result is Completed with failedNotice and nextStep
    // true, converted 2 and failed 1.
    if (std::any_of(lanes_.begin(), lanes_.end(), [](const auto& l) { return l->row.has_value(); })) return;
    BatchEnd end;
    end.failedToStart = failed_;
    if (stopping_.load()) {
        end.kind = BatchEnd::Kind::Canceled;
    } else if (started_ == 0) {
        end.kind = BatchEnd::Kind::NoneStarted;
        end.failedNotice = failed_ > 0;
    } else {
        end.kind = BatchEnd::Kind::Completed;
        end.shutdown = settings_.shutdown != 0;
        // With shutdown set, neither the notice nor the next step is offered.
        end.failedNotice = !end.shutdown && failed_ > 0;
        end.nextStep = !end.shutdown;
    }
    busy_ = false;
    paused_ = false;
    for (auto& lane : lanes_) lane->sink->SetPaused(false);
    // stopping_ is cleared only here, so a Stop that came before Start holds until that batch
    // ends.
    stopping_.store(false);
    end.converted = converted_;
    end.failed = failed_ + failedLater_;
    if (hooks_.batchEnded) hooks_.batchEnded(end);
}

std::vector<size_t> BatchRunner::RunningRows() const {
    std::vector<size_t> running;
    for (const auto& lane : lanes_)
        if (lane->row) running.push_back(*lane->row);
    // Sorted because lanes take and finish rows out of order.
    std::sort(running.begin(), running.end());
    return running;
}

ProgressSink& BatchRunner::sink(size_t lane) { return *lanes_[lane]->sink; }

// Returns 0 for a row that no lane runs.
int32_t BatchRunner::PercentOf(size_t row) const {
    for (const auto& lane : lanes_)
        if (lane->row == row) return lane->percent.load();
    return 0;
}

std::vector<RowStage> BatchRunner::Stages() const {
    // While idle every row is Waiting. During a batch, the rows before next_ have been handed out:
    // Completed ones are Done, Converting ones Running, and the rest Out; rows from next_ on wait
    // unless left out. For example, next_ = 3 with Completed, Converting, Failed, Waiting gives
    // Done, Running, Out, Waiting.
    std::vector<RowStage> stages(rows_.size(), RowStage::Waiting);
    if (!busy_) return stages;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (LeftOut(i)) stages[i] = RowStage::Out;
        else if (i < next_)
            stages[i] = rows_[i].status == RowStatus::Completed    ? RowStage::Done
                        : rows_[i].status == RowStatus::Converting ? RowStage::Running
                                                                   : RowStage::Out;
    }
    return stages;
}

}  // namespace engine
