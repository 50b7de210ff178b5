// Keeps the window's file list on disk (see engine/saved_file_list.h): read
// back when the window opens, written again after every change (rows added,
// deleted, moved or cleared, a status changed, a row started).
#pragma once

#include <QObject>
#include <QTimer>
#include <filesystem>

#include "batch/batch_runner.h"

namespace app {

class FileListModel;

class FileListStore : public QObject {
    Q_OBJECT
public:
    FileListStore(std::filesystem::path file, engine::BatchRunner& batch, FileListModel& model,
                  QObject* parent = nullptr);
    // Writes what is still pending.
    ~FileListStore() override;

    // Puts the stored rows into the list. A missing file gives no rows; a
    // damaged one gives no rows and is replaced by an empty list.
    void Restore();
    // Something changed: the list is written once the window's thread is
    // done with the current event (a drop of many files writes it once).
    void Changed();
    // Writes the list now when a change is pending.
    void Flush();

private:
    std::filesystem::path file_;
    engine::BatchRunner& batch_;
    FileListModel& model_;
    QTimer pending_;  // the write after the current event
    bool dirty_ = false;
};

}  // namespace app
