// The main window: caption strip, button bar, file list, output folder row
// and status line; routes every command and drives the batch.
#pragma once

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>

#include "app/batch_notice.h"
#include "app/desktop_services.h"
#include "app/services.h"
#include "app/window_place.h"
#include "batch/batch_runner.h"
#include "settings/settings.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;

namespace app {

class CaptionStrip;
class FileListModel;
class FileListStore;
class TimeLeftDisplay;
class FileListView;
class ImageButtonBar;
class StatusLine;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        settings::ConversionSettings settings;
        std::filesystem::path settingsFile;      // empty: never saved
        engine::BatchRunner::EngineMaker makeEngine;  // an engine for each lane
        WindowPrompts* prompts = nullptr;            // not owned
        PostBatchActions* actions = nullptr;         // not owned; null: the interim ones
        HelpPages help;
        QRect screen;                                // empty: the primary screen
        std::filesystem::path listFile;              // empty: the list is not kept
        BatchNotifier* notifier = nullptr;           // not owned; null: no notice
    };

    MainWindow(const settings::DeviceProfile& profile, Parts parts);
    ~MainWindow() override;

    // Runs a command as a button, menu item or key gives it.
    void Execute(int command);
    // Closes without asking (the program is told to end): a running file
    // is stopped, and the window closes once that file has been finished.
    void CloseForStop();
    bool CommandEnabled(int command) const;
    // Adds a list of paths (folders give their entries), as a drop does.
    void AddPaths(const QStringList& paths);
    // Recomputes the command states (list, selection, clipboard, busy).
    void UpdateCommandStates();
    // "Tracks and Title" for a row that is not converting: its choice kept
    // with it (and in the saved list).
    void EditRowTracks(int row);

    ImageButtonBar* Bar() const { return bar_; }
    CaptionStrip* Caption() const { return caption_; }
    FileListView* List() const { return list_; }
    FileListModel* Model() const { return model_; }
    StatusLine* Status() const { return status_; }
    QLineEdit* FolderField() const { return folderField_; }
    QMenu* PopupMenu() const { return menu_; }
    QAction* Action(int command) const;
    engine::BatchRunner& Batch() { return *batch_; }
    const settings::ConversionSettings& Settings() const { return settings_; }
    // Where the Menu button's pop-up opens, in screen coordinates.
    QPoint MenuPosition() const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // One command: its number, menu text, button tooltip and handler; the
    // same handler runs whether a button, a menu item or a key gives it.
    struct Command {
        int id;
        const char* menu;
        const char* tooltip;
        void (MainWindow::*handler)();
    };
    static const Command* CommandOf(int id);
    // Stops the running files; the window closes once they have been finished.
    void StopThenClose();
    void BuildLook();
    void BuildBatch(engine::BatchRunner::EngineMaker makeEngine);
    void BuildControls();
    void BuildActions();
    void BuildMenu();
    void BuildKeys();
    void BuildShape();
    void RestoreList(std::filesystem::path listFile);
    // The commands' handlers.
    void AddFiles();
    void Close();
    void Minimize();
    void StartBatch();
    void StopBatch();
    void EditSettings();
    void ShowContents();
    void ShowWebsite();
    void ShowAbout();
    void PopUpMenu();
    void MoveUp();
    void MoveDown();
    void ApplySettings(const settings::ConversionSettings& s);
    void Save();
    void MoveFocused(int delta);
    void DeleteSelected();
    void ClearAll();
    // A text of a row ("Opening...", its percentage) in the status line,
    // its file name the part to shorten; the running rows' summary instead
    // while several run.
    void ShowRowText(const QString& text);
    // A running row's progress text: the line and the row's percentage.
    void OnProgressText(size_t row, const QString& text);
    // "(2 running)  a.avi  40%  |  b.avi  12%" while several rows run.
    bool ShowRunning();
    // Rows were added or removed.
    void ListChanged();
    void Paste();
    void BrowseOutput();
    void OnBatchEnded(const engine::BatchEnd& end);
    void TogglePause();
    void RunNextStep();
    // A batch or a copy runs.
    bool Busy() const { return (batch_ && batch_->busy()) || (actions_ && actions_->Busy()); }
    std::vector<engine::FileListEntry> ConvertedRows() const;
    // The failed rows' names with their reasons, for the failed-files notice.
    QStringList FailureLines() const;

    const settings::DeviceProfile& profile_;
    settings::ConversionSettings settings_;
    std::filesystem::path settingsFile_;
    WindowPrompts* prompts_;
    PostBatchActions* actions_;
    std::unique_ptr<PostBatchActions> ownedActions_;
    HelpPages help_;
    engine::ConversionEngine* engine_;
    BatchNotifier* notifier_;
    std::unique_ptr<engine::BatchRunner> batch_;

    CaptionStrip* caption_ = nullptr;
    ImageButtonBar* bar_ = nullptr;
    FileListView* list_ = nullptr;
    FileListModel* model_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QLineEdit* folderField_ = nullptr;
    QWidget* browse_ = nullptr;
    StatusLine* status_ = nullptr;
    QMenu* menu_ = nullptr;
    std::map<int, QAction*> commandActions_;
    std::map<int, bool> states_;
    // The user agreed to close: the window closes once no batch runs, and
    // nothing else follows the end of the batch.
    bool closing_ = false;
    // Both read the batch: they go before it.
    std::unique_ptr<TimeLeftDisplay> timeLeft_;
    std::unique_ptr<FileListStore> listStore_;
};

}  // namespace app
