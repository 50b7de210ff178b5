// What the window asks of the user and of the system beyond its own
// controls. The programs use the desktop's dialogs and services; the tests
// put fakes in their place.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/next_step_dialog.h"
#include "app/row_summary.h"
#include "batch/file_list_entry.h"
#include "settings/settings.h"

class QWidget;

namespace app {

class WindowPrompts {
public:
    virtual ~WindowPrompts() = default;
    // The Add dialog; empty when cancelled.
    virtual QStringList ChooseInputFiles(QWidget* parent) = 0;
    // The folder picker; empty when cancelled.
    virtual QString ChooseOutputFolder(QWidget* parent, const QString& current) = 0;
    // The settings dialog; the edited settings when it ended with OK.
    virtual std::optional<settings::ConversionSettings> EditSettings(
        QWidget* parent, const settings::ConversionSettings& current) = 0;
    // "Tracks and Title" for one row's file; the row's new choice when it
    // ended with OK.
    virtual std::optional<RowChoice> EditRowTracks(QWidget* parent, const QString& inputPath,
                                                   const media::TrackPreferences& preferences,
                                                   const RowChoice& current) = 0;
    // The failed-files notice; `failures` has a line per failed file: its
    // name and why it failed.
    virtual void ShowFailedNotice(QWidget* parent, const QStringList& failures) = 0;
    // "Next step"; nothing when it was closed without a choice. `drives`
    // are the PSP volumes or the iPods; `pspDrive` is the number of the
    // preselected entry; a volume mounted while the dialog is open is
    // preselected when its folder is `pspDrivePath` (the iPod's folder in
    // pelicast).
    virtual std::optional<NextStepChoice> AskNextStep(QWidget* parent,
                                                      const std::vector<DeviceDrive>& drives,
                                                      int pspDrive,
                                                      const std::string& pspDrivePath) = 0;
    // Closing while a conversion runs: true to stop it and close.
    virtual bool ConfirmCloseDuringConversion(QWidget* parent) = 0;
    // The conversion has ended while that question is open: it no longer
    // applies and goes away, answered as No.
    virtual void WithdrawCloseQuestion() {}
    virtual void ShowAbout(QWidget* parent) = 0;
    // A help page (a file on disk) in the program's own help window over
    // `parent`'s window; any other address with the desktop's opener.
    virtual void OpenUrl(QWidget* parent, const QUrl& url) = 0;
};

// The actions after a completed batch. `rows` are the converted rows, in
// list order.
class PostBatchActions {
public:
    using StatusFn = std::function<void(const QString& text)>;
    virtual ~PostBatchActions() = default;
    // The window's status line, and its hook for a change of Busy(); both
    // called on the window's thread.
    virtual void Attach(StatusFn status, std::function<void()> stateChanged) {
        (void)status;
        (void)stateChanged;
    }
    virtual void OpenOutputFolder(const std::string& folder) = 0;
    // pelicast: add the outputs to the iPod's own database.
    virtual void AddToLibrary(const DeviceDrive& ipod, const std::string& outputFolder,
                              const std::vector<engine::FileListEntry>& rows) = 0;
    // gannetcast: copy the outputs and their thumbnails to the volume.
    virtual void CopyToDevice(const DeviceDrive& drive,
                              const std::vector<engine::FileListEntry>& rows) = 0;
    // The volumes offered in "Next step": the mounted iPods (pelicast), the
    // volumes a PSP's memory stick may be (gannetcast).
    virtual std::vector<DeviceDrive> Drives() = 0;
    // Power the computer off; a refusal is shown in the status line.
    virtual void PowerOff() = 0;
    // True while an action runs on after its call has returned (the copy,
    // the addition to the iPod).
    virtual bool Busy() const { return false; }
    // The Cancel command: a running copy or addition stops at its next chunk.
    virtual void Cancel() {}
    // Stops a running action and waits for it (the window is going away).
    virtual void Stop() {}
};

}  // namespace app
