#include "app/file_list_store.h"

#include "app/file_list_model.h"
#include "app/status_cell.h"
#include "batch/saved_file_list.h"

namespace app {

FileListStore::FileListStore(std::filesystem::path file, engine::BatchRunner& batch,
                             FileListModel& model, QObject* parent)
    : QObject(parent), file_(std::move(file)), batch_(batch), model_(model) {
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, &FileListStore::Flush);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &FileListStore::Changed);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &FileListStore::Changed);
    connect(&model, &QAbstractItemModel::modelReset, this, &FileListStore::Changed);
    // A running row's progress is not kept.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles != QList<int>{StatusCell::kPercentRole}) Changed();
            });
}

FileListStore::~FileListStore() { Flush(); }

void FileListStore::Restore() {
    engine::LoadedFileList loaded = engine::LoadFileList(file_);
    model_.AddRows(loaded.rows);
    // Whatever was read is written back as read; a damaged file is replaced
    // by the empty list at once.
    if (loaded.state == engine::LoadedFileList::State::Damaged) {
        Changed();
    } else {
        dirty_ = false;
        pending_.stop();
    }
}

void FileListStore::Changed() {
    dirty_ = true;
    if (!pending_.isActive()) pending_.start();
}

void FileListStore::Flush() {
    pending_.stop();
    if (!dirty_) return;
    dirty_ = false;
    // A list that cannot be written (a read-only folder) is kept for this
    // run only, as the settings are.
    engine::SaveFileList(file_, batch_.rows(), std::nullopt);
}

}  // namespace app
