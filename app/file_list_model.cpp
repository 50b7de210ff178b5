/*
 * Presents the batch runner's rows as a three-column table. Every edit goes through begin/end
 * calls or dataChanged, so attached views stay in step. Status text comes from the runner's state,
 * and the live percentage is also given in StatusCell's role. Tooltips are built lazily: the first
 * request for a file starts a background read. When that read finishes, OnListed caches the
 * listing and re-signals every row with that path. Removing, clearing and resetting rows refuse
 * while the batch is busy.
 */
#include "app/file_list_model.h"

#include <QFutureWatcher>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdlib>

#include "app/status_cell.h"
#include "batch/disc_rows.h"
#include "batch/row_choice.h"

namespace app {

namespace {
const char* const kHeaders[] = {"Input File", "Output File", "Status"};
}

FileListModel::FileListModel(engine::BatchRunner& batch, QObject* parent)
    : QAbstractTableModel(parent), batch_(batch) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(batch_.rows().size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

bool FileListModel::Running(int row) const {
    // A Converting status counts only while the batch is busy; otherwise the row shows its plain
    // status text.
    return batch_.busy() && Row(row).status == engine::RowStatus::Converting;
}

bool FileListModel::CanConvertAgain(int row) const {
    // Only rows in range, only rows already tried (any status but Waiting), and only while no
    // batch runs.
    return row >= 0 && row < rowCount() && !batch_.busy() && Row(row).status != engine::RowStatus::Waiting;
}

bool FileListModel::ConvertAgain(int row) {
    // The runner's ResetRow may still refuse; on success all three columns are repainted.
    if (!CanConvertAgain(row) || !batch_.ResetRow(static_cast<size_t>(row))) return false;
    RowChanged(row);
    return true;
}

const engine::FileListEntry& FileListModel::Row(int row) const {
    return batch_.rows()[static_cast<size_t>(row)];
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Guards against an index that outlived removed rows.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const engine::FileListEntry& r = Row(index.row());
    if (role == Qt::ToolTipRole) {
        const QString tip = ToolTip(index.row());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    // The percentage is given only for the status column of a running row; every other cell
    // returns null in this role.
    if (role == StatusCell::kPercentRole && index.column() == 2) {
        if (!Running(index.row())) return {};
        return batch_.PercentOf(static_cast<size_t>(index.row()));
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0: {
            // A disc's title: its name and length.
            const std::string title = engine::TitleRowText(r);
            // An empty title text means an ordinary file, so the input name is shown instead.
            return QString::fromStdString(title.empty() ? r.inputName : title);
        }
        case 1: return QString::fromStdString(r.outputName);
        case 2:
            if (Running(index.row()))
                return batch_.lanes() > 1 ? QStringLiteral("Converting %1%").arg(batch_.PercentOf(static_cast<size_t>(index.row())))
                                          : QStringLiteral("Converting");
            // The size is passed explicitly, so the status text need not end with a terminator.
            return QString::fromLatin1(engine::StatusText(r.status).data(),
                                       static_cast<qsizetype>(engine::StatusText(r.status).size()));
        default: return {};
    }
}

void FileListModel::SetPreferences(const media::TrackPreferences& preferences) {
    // Equal preferences signal nothing; otherwise every row's tooltip is re-signalled, since its
    // track lines depend on the preferences.
    if (preferences == preferences_) return;
    preferences_ = preferences;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 2), {Qt::ToolTipRole});
}

QString FileListModel::ToolTip(int row) const {
    const engine::FileListEntry& r = Row(row);
    QStringList lines;
    // A failed row tells why first.
    if (r.status == engine::RowStatus::Failed && !r.failure.empty()) lines << QString::fromStdString(r.failure);
    if (r.earlierKept) lines << QString::fromStdString(engine::StatusWords(r));
    const std::string path = engine::InputPathOf(r);
    // On a cache miss a read starts and this tooltip lacks its track and title lines; OnListed
    // later signals the row so the view asks again.
    auto found = listings_.find(path);
    if (found == listings_.end()) {
        ReadFile(path);
    } else if (found->second.tracks) {  // a file that cannot be read says nothing of itself
        for (const std::string& line : TrackLines(found->second, preferences_, engine::TracksOf(r)))
            lines << QString::fromStdString(line);
        lines << QString::fromStdString(TitleLine(found->second, path, engine::FactsOf(r)));
    }
    for (const std::string& note : r.notes) lines << QString::fromStdString(note);
    return lines.join(QLatin1Char('\n'));
}

bool FileListModel::Read(int row) const {
    return row >= 0 && row < rowCount() && listings_.count(engine::InputPathOf(Row(row))) > 0;
}

void FileListModel::ReadFile(const std::string& inputPath) const {
    // insert reports false when the path is already being read, so repeated tooltip requests start
    // at most one read per path at a time.
    if (!reading_.insert(inputPath).second) return;
    // The const_cast is needed because data() is const; the model parents the watcher, so an
    // unfinished watcher dies with the model.
    auto* watcher = new QFutureWatcher<FileListing>(const_cast<FileListModel*>(this));
    // The finished slot runs on the model's thread, so listings_ and reading_ are changed only
    // there; the watcher then deletes itself.
    connect(watcher, &QFutureWatcher<FileListing>::finished, this, [this, watcher, inputPath] {
        const_cast<FileListModel*>(this)->OnListed(inputPath, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([inputPath] { return ListFile(inputPath); }));
}

void FileListModel::OnListed(const std::string& inputPath, FileListing listing) {
    reading_.erase(inputPath);
    listings_[inputPath] = std::move(listing);
    // Several rows can share one input path, so each matching row's tooltip is signalled.
    for (int row = 0; row < rowCount(); ++row)
        if (engine::InputPathOf(Row(row)) == inputPath) emit dataChanged(index(row, 0), index(row, 2), {Qt::ToolTipRole});
    emit fileListed();
}

QVariant FileListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2) return {};
    return QString(kHeaders[section]);
}

void FileListModel::AddFiles(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        // A disc becomes its main title; one without it a row that says why.
        media::ResultOr<std::vector<engine::FileListEntry>> rows = engine::InputRows(p, {});
        // When InputRows fails, the path still gets a single plain entry.
        if (!rows.ok()) rows.value = {engine::MakeEntry(p)};
        AddRows(rows.value);
    }
}

void FileListModel::AddRows(const std::vector<engine::FileListEntry>& rows) {
    if (rows.empty()) return;
    const int at = rowCount();
    // The last index is at + n - 1: adding 3 rows to 5 inserts rows 5 to 7.
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    for (const engine::FileListEntry& row : rows) batch_.AddRow(row);
    endInsertRows();
}

bool FileListModel::SwapRows(int a, int b) {
    const int n = rowCount();
    // Neighbours only: moving one onto the other's place exchanges them.
    if (a < 0 || b < 0 || a >= n || b >= n || std::abs(a - b) != 1) return false;
    // The runner may still refuse the move, and then nothing is signalled.
    if (!batch_.MoveRow(static_cast<size_t>(a), static_cast<size_t>(b))) return false;
    // An exchange keeps the row count, so only the two rows' cells are signalled, not a move.
    emit dataChanged(index(std::min(a, b), 0), index(std::max(a, b), 2));
    return true;
}

bool FileListModel::RemoveRow(int row) {
    if (row < 0 || row >= rowCount() || batch_.busy()) return false;
    beginRemoveRows({}, row, row);
    batch_.RemoveRow(static_cast<size_t>(row));
    endRemoveRows();
    return true;
}

bool FileListModel::Clear() {
    if (batch_.busy()) return false;
    beginResetModel();
    batch_.Clear();
    endResetModel();
    return true;
}

void FileListModel::ProgressChanged(int row) {
    // Only the percentage role is named, so listeners can tell progress from real changes.
    if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 2), index(row, 2), {StatusCell::kPercentRole});
}

void FileListModel::RowChanged(int row) {
    if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, 2));
}

}  // namespace app
