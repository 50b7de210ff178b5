// The rows of the batch as the list shows them: "Input File", "Output File"
// and "Status" ("Converting" for a row being converted, with its percentage
// while several are; the percentage also in StatusCell's role). The rows
// themselves live in the batch controller; every change goes through here
// so that the view follows.
#pragma once

#include <QAbstractTableModel>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/row_summary.h"
#include "batch/batch_runner.h"
#include "media/track_choice.h"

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
    // A running row has come further: its status cell alone changes, in
    // StatusCell's role only.
    void ProgressChanged(int row);

    const engine::FileListEntry& Row(int row) const;
    // The row's file is being converted.
    bool Running(int row) const;
    // The row has been tried and no batch runs: it can be reset to wait as
    // if never tried, and ConvertAgain does so (false when refused).
    bool CanConvertAgain(int row) const;
    bool ConvertAgain(int row);

    // The settings' choice of tracks, which the rows' tooltips follow.
    void SetPreferences(const media::TrackPreferences& preferences);
    // The row's tooltip: why it failed, the tracks it will use and the title
    // its file will carry (once its file has been read, off the window's
    // thread), and what its last conversion said of the file.
    QString ToolTip(int row) const;
    // Whether every file asked for has been read (the tests wait for it).
    bool Listed() const { return reading_.empty(); }
    // Whether the row's file has been read: its tooltip is whole.
    bool Read(int row) const;

signals:
    // A file read for the tooltips has been read.
    void fileListed();

private:
    // Reads the file off the window's thread unless it has been or is being.
    void ReadFile(const std::string& inputPath) const;
    void OnListed(const std::string& inputPath, FileListing listing);

    engine::BatchRunner& batch_;
    media::TrackPreferences preferences_;
    // The files read for the tooltips, by path, and those being read.
    mutable std::map<std::string, FileListing> listings_;
    mutable std::set<std::string> reading_;
};

}  // namespace app
