/*
 * Converts the file-list rows one at a time on a single ConversionEngine. Start tries rows from
 * the first until one starts. OnJobFinished records that row's outcome, moves position_ on and
 * tries the following rows. EndBatch then reports the counts failed_, converted_ and failedLater_,
 * which Start resets. While busy_, position_ names the running row and runningOutput_ its output
 * path. FirstFreeName, UniqueOutputName and NameOffInputs keep output names apart from each other
 * and from the batch's input files; StartRow and PlaceOutput do each row's start work.
 */
#include "engine/batch_controller.h"

#include <algorithm>
#include <optional>

#include "settings/track_settings.h"

namespace engine {

std::string FirstFreeName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
    if (!taken(name)) return name;
    // The name is split at its last dot. Example: "a.b.mp4" yields "a.b (2).mp4"; a name without a
    // dot gets no extension, as in "clip (2)".
    size_t dot = name.rfind('.');
    std::string stem = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!taken(candidate)) return candidate;
    }
}

std::string UniqueOutputName(const std::vector<FileListEntry>& rows, const std::string& outputName) {
    return FirstFreeName(outputName, [&](const std::string& name) {
        // This is an exact string comparison, so names that differ only in case count as
        // different.
        return std::any_of(rows.begin(), rows.end(), [&](const FileListEntry& r) { return r.outputName == name; });
    });
}

BatchController::BatchController(const settings::DeviceProfile& profile, ConversionEngine& engine,
                                 ProgressSink::Hooks sinkHooks, Hooks hooks,
                                 ProgressSink::Clock clock)
    : profile_(profile),
      engine_(engine),
      hooks_(std::move(hooks)),
      sink_(std::move(sinkHooks), std::move(clock)),
      settings_(settings::DefaultSettings(profile)) {}

size_t BatchController::AddFile(const std::string& inputPath) {
    return AddRow(MakeEntry(inputPath));
}

size_t BatchController::AddRow(FileListEntry row) {
    // The name is made unique before the push, so the row is never compared with itself.
    row.outputName = UniqueOutputName(rows_, row.outputName);
    rows_.push_back(std::move(row));
    sink_.SetRowCount(Count());
    // While a batch runs, a new row's input may be the running file's output, which then has to
    // move.
    if (busy_) KeepRunningOutputOff(rows_.back());
    return rows_.size() - 1;
}

bool BatchController::RemoveRow(size_t index) {
    // This is refused while busy because position_ indexes rows_ and must keep naming the running
    // row.
    if (busy_ || index >= rows_.size()) return false;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool BatchController::MoveRow(size_t from, size_t to) {
    if (busy_ || from >= rows_.size() || to >= rows_.size()) return false;
    FileListEntry row = std::move(rows_[from]);
    // After the erase, `to` is the row's final index. Example: moving 0 to 2 turns [A,B,C] into
    // [B,C,A].
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(row));
    return true;
}

bool BatchController::Clear() {
    if (busy_) return false;
    rows_.clear();
    return true;
}

void BatchController::SetStatus(size_t p, std::string_view status, std::string failure) {
    rows_[p].status = std::string(status);
    // A failure reason is kept only with the Failed status; any other status, including the empty
    // one, clears it.
    rows_[p].failure = status == kStatusFailed ? std::move(failure) : std::string();
    if (hooks_.rowChanged) hooks_.rowChanged(p);
}

namespace {

std::string RowName(const FileListEntry& row, const settings::DeviceProfile& profile) {
    // The PSP build names a row by its output; the other builds name it by its input.
    return profile.kind == settings::DeviceKind::Psp ? row.outputName : row.inputName;
}

std::vector<FileIdentity> InputIdentities(const std::vector<FileListEntry>& rows) {
    std::vector<FileIdentity> inputs;
    for (const FileListEntry& row : rows)
        if (std::optional<FileIdentity> id = IdentityOf(InputPathOf(row))) inputs.push_back(*id);
    return inputs;
}

// Row p's output path as it starts, its name kept off the inputs.
std::string PlaceOutput(std::vector<FileListEntry>& rows, size_t p, const settings::ConversionSettings& s,
                        const settings::DeviceProfile& profile, const std::function<void(size_t)>& rowChanged) {
    FileListEntry& row = rows[p];
    std::string path = StartOutputPath(row, s, profile);
    // Removing the output name from the end of the path leaves the folder. Example: "/out/a.mp4"
    // with the name "a.mp4" gives "/out/".
    const std::string name = NameOffInputs(rows, p, path.substr(0, path.size() - row.outputName.size()));
    if (name == row.outputName) return path;
    row.outputName = name;
    if (rowChanged) rowChanged(p);
    // The path is rebuilt so that it carries the new name.
    return StartOutputPath(row, s, profile);
}

}  // namespace

std::string NameOffInputs(const std::vector<FileListEntry>& rows, size_t p, const std::string& folder) {
    const std::vector<FileIdentity> inputs = InputIdentities(rows);
    auto isInput = [&](const std::string& path) {
        const std::optional<FileIdentity> id = IdentityOf(path);
        return id && std::find(inputs.begin(), inputs.end(), *id) != inputs.end();
    };
    const std::string& current = rows[p].outputName;
    // The current name is kept unless it names an input's file. Otherwise candidates start from
    // the name derived from the input, skipping the other rows' outputs and every input.
    if (!isInput(folder + current)) return current;
    return FirstFreeName(OutputNameOf(rows[p].inputName), [&](const std::string& name) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (i != p && rows[i].outputName == name) return true;
        return isInput(folder + name);
    });
}

RowStart StartRow(std::vector<FileListEntry>& rows, size_t p, ConversionEngine& engine, ProgressSink& sink,
                  const settings::ConversionSettings& s, const settings::DeviceProfile& profile,
                  const std::function<void(const std::string&)>& statusLine,
                  const std::function<void(size_t)>& rowChanged) {
    const int32_t pos = static_cast<int32_t>(p);
    const int32_t count = static_cast<int32_t>(rows.size());
    RowStart start;
    // The output is placed before the opening text so that a renamed PSP row shows its new name.
    start.outputPath = PlaceOutput(rows, p, s, profile, rowChanged);
    const FileListEntry& row = rows[p];
    if (statusLine) statusLine(OpeningText(pos, count, RowName(row, profile)));
    // The stop request is cleared here, so a stop from an earlier row does not end this one.
    sink.ClearCancel();
    sink.SetRow(pos, count, row.inputName);
    engine.ChooseTracks({settings::TrackPreferencesOf(s), row.tracks});
    if (engine.OpenInput(InputPathOf(row), &start.failure) == 0) {
        engine.SetFactEdits(row.factEdits);
        settings::ConversionSettings rowSettings = s;
        if (profile.kind == settings::DeviceKind::Psp) rowSettings.format = row.record.format;
        start.started = engine.Start(start.outputPath, settings::MakeJobParams(rowSettings, profile), sink) == 0;
        if (!start.started) start.failure = "the conversion could not be started";
    }
    if (start.started) return start;
    // This path is reached both when opening fails (with the engine's reason) and when starting
    // fails, so the engine is always ended.
    engine.End();
    if (statusLine) statusLine(StartFailedText(pos, count, RowName(row, profile)));
    return start;
}

void BatchController::KeepRunningOutputOff(const FileListEntry& added) {
    const std::optional<FileIdentity> input = IdentityOf(InputPathOf(added));
    // The two match only when the running output already exists as the added input's file.
    if (!input || IdentityOf(runningOutput_) != input) return;
    FileListEntry& row = rows_[position_];
    const std::string folder = runningOutput_.substr(0, runningOutput_.size() - row.outputName.size());
    // NameOffInputs now sees the added row's input, so the running row's name is moved off it.
    const std::string name = NameOffInputs(rows_, position_, folder);
    // Too late when the running file already has its name: then the added
    // input is that new file, and nothing was written over it.
    if (name == row.outputName || !engine_.MoveOutput(folder + name)) return;
    row.outputName = name;
    runningOutput_ = folder + name;
    // The recorded output path is updated only when the row already has one.
    if (!row.record.outputPath.empty()) row.record.outputPath = runningOutput_;
    if (hooks_.rowChanged) hooks_.rowChanged(position_);
}

bool BatchController::TryStart(size_t p) {
    RowStart start = StartRow(rows_, p, engine_, sink_, settings_, profile_, hooks_.statusLine, hooks_.rowChanged);
    if (start.started) {
        // This path is kept so that KeepRunningOutputOff can compare later rows against it.
        runningOutput_ = std::move(start.outputPath);
        // What the row said of an earlier run no longer holds.
        if (!rows_[p].status.empty()) SetStatus(p, {});
        if (hooks_.rowStarted) hooks_.rowStarted(p);
        return true;
    }
    ++failed_;
    SetStatus(p, kStatusFailed, std::move(start.failure));
    return false;
}

void BatchController::Start() {
    if (rows_.empty() || busy_) return;
    position_ = 0;
    failed_ = 0;
    converted_ = 0;
    failedLater_ = 0;
    // position_ stays on the row that started; busy_ is set only once a row has actually started.
    for (; position_ < rows_.size(); ++position_) {
        if (TryStart(position_)) {
            busy_ = true;
            return;
        }
    }
    BatchEnd end;
    end.kind = BatchEnd::Kind::NoneStarted;
    end.failedToStart = failed_;
    end.failedNotice = failed_ > 0;
    EndBatch(end);
}

void BatchController::Cancel() {
    if (!busy_) return;
    sink_.RequestCancel();
    // The pause is lifted so that a paused file reaches its next progress report and sees the
    // stop.
    sink_.SetPaused(false);
}

void BatchController::SetPaused(bool paused) {
    if (busy_) sink_.SetPaused(paused);
}

void BatchController::OnJobFinished(Outcome outcome, std::string failure) {
    if (!busy_) return;
    // End waits for the engine's thread, so OutputWritten is read after the engine's last call.
    engine_.End();
    runningOutput_.clear();
    rows_[position_].outputWritten = engine_.OutputWritten();
    const std::string_view status = StatusText(outcome);
    if (status == kStatusCompleted) ++converted_;
    if (status == kStatusFailed) ++failedLater_;
    SetStatus(position_, status, std::move(failure));
    for (++position_; position_ < rows_.size(); ++position_) {
        // The stop is checked before each try, and rows_.size() is read on each pass, so rows
        // added during the batch are included.
        if (sink_.CancelRequested()) break;
        if (TryStart(position_)) return;
    }
    BatchEnd end;
    end.failedToStart = failed_;
    if (sink_.CancelRequested()) {
        end.kind = BatchEnd::Kind::Canceled;
        // The rows the stop kept from starting that were never tried; the
        // others keep what an earlier batch made of them.
        for (; position_ < rows_.size(); ++position_)
            if (rows_[position_].status.empty()) SetStatus(position_, kStatusCanceled);
    } else {
        end.kind = BatchEnd::Kind::Completed;
        // Shutdown replaces both the failed-files notice and the next step.
        end.shutdown = settings_.shutdown != 0;
        end.failedNotice = !end.shutdown && failed_ > 0;
        end.nextStep = !end.shutdown;
    }
    EndBatch(end);
}

void BatchController::EndBatch(BatchEnd end) {
    // busy_ is false before the hook runs, so the hook may start a new batch or edit the rows.
    busy_ = false;
    sink_.SetPaused(false);
    end.converted = converted_;
    // Example: one file that failed to start and two that failed later give failed 3 and
    // failedToStart 1.
    end.failed = failed_ + failedLater_;
    if (hooks_.batchEnded) hooks_.batchEnded(end);
}

}  // namespace engine
