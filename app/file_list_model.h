// The rows of the batch as the list shows them: "Input File", "Output File"
// and "Status" ("Converting" for a row being converted, with its percentage
// while several are). The rows
// themselves live in the batch controller; every change goes through here
// so that the view follows.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "batch/batch_runner.h"

namespace app {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FileListModel(engine::BatchRunner& batch, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // Appends one row per path, in order.
    void AddFiles(const std::vector<std::string>& paths);
    // Appends rows as they are (a list read back from disk).
    void AddRows(const std::vector<engine::FileListEntry>& rows);
    // Exchanges two neighbouring rows; false when either is missing or a
    // batch runs.
    bool SwapRows(int a, int b);
    bool RemoveRow(int row);
    bool Clear();
    // The batch changed the status (or the output name) of a row.
    void RowChanged(int row);

    const engine::FileListEntry& Row(int row) const;
    // The row's file is being converted.
    bool Running(int row) const;

private:
    engine::BatchRunner& batch_;
};

}  // namespace app
