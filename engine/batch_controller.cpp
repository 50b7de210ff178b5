#include "engine/batch_controller.h"

#include <algorithm>

namespace engine {

std::string UniqueOutputName(const std::vector<FileListEntry>& rows, const std::string& outputName) {
    auto taken = [&](const std::string& name) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const FileListEntry& r) { return r.outputName == name; });
    };
    if (!taken(outputName)) return outputName;
    size_t dot = outputName.rfind('.');
    std::string stem = outputName.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : outputName.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!taken(candidate)) return candidate;
    }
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
    row.outputName = UniqueOutputName(rows_, row.outputName);
    rows_.push_back(std::move(row));
    sink_.SetRowCount(Count());
    return rows_.size() - 1;
}

bool BatchController::RemoveRow(size_t index) {
    if (busy_ || index >= rows_.size()) return false;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool BatchController::MoveRow(size_t from, size_t to) {
    if (busy_ || from >= rows_.size() || to >= rows_.size()) return false;
    FileListEntry row = std::move(rows_[from]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(row));
    return true;
}

bool BatchController::Clear() {
    if (busy_) return false;
    rows_.clear();
    return true;
}

std::string BatchController::RowName(const FileListEntry& row) const {
    return profile_.kind == settings::DeviceKind::Psp ? row.outputName : row.inputName;
}

void BatchController::SetStatus(size_t p, std::string_view status) {
    rows_[p].status = std::string(status);
    if (hooks_.rowChanged) hooks_.rowChanged(p);
}

bool BatchController::TryStart(size_t p) {
    FileListEntry& row = rows_[p];
    const int32_t pos = static_cast<int32_t>(p);
    std::string outputPath = StartOutputPath(row, settings_, profile_);
    if (hooks_.statusLine) hooks_.statusLine(OpeningText(pos, Count(), RowName(row)));
    sink_.ClearCancel();
    sink_.SetRow(pos, Count(), row.inputName);
    bool started = false;
    if (engine_.OpenInput(InputPathOf(row)) == 0) {
        settings::ConversionSettings s = settings_;
        if (profile_.kind == settings::DeviceKind::Psp) s.format = row.record.format;
        started = engine_.Start(outputPath, settings::MakeJobParams(s, profile_), sink_) == 0;
    }
    if (started) return true;
    engine_.End();
    ++failed_;
    if (hooks_.statusLine) hooks_.statusLine(StartFailedText(pos, Count(), RowName(row)));
    SetStatus(p, kStatusFailed);
    return false;
}

void BatchController::Start() {
    if (rows_.empty() || busy_) return;
    position_ = 0;
    failed_ = 0;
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
    if (busy_) sink_.RequestCancel();
}

void BatchController::OnJobFinished(int32_t code) {
    if (!busy_) return;
    engine_.End();
    SetStatus(position_, StatusText(code));
    for (++position_; position_ < rows_.size(); ++position_) {
        if (sink_.CancelRequested()) break;
        if (TryStart(position_)) return;
    }
    BatchEnd end;
    end.failedToStart = failed_;
    if (sink_.CancelRequested()) {
        end.kind = BatchEnd::Kind::Canceled;
    } else {
        end.kind = BatchEnd::Kind::Completed;
        end.shutdown = settings_.shutdown != 0;
        end.failedNotice = !end.shutdown && failed_ > 0;
        end.nextStep = !end.shutdown;
    }
    EndBatch(end);
}

void BatchController::EndBatch(const BatchEnd& end) {
    busy_ = false;
    if (hooks_.batchEnded) hooks_.batchEnded(end);
}

}  // namespace engine
