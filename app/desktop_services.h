// The programs' own prompts and post-batch actions.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "app/services.h"

namespace app {

// The help pages installed beside the program.
struct HelpPages {
    std::filesystem::path folder;
    QUrl Contents() const;
    QUrl About() const;
    QUrl Troubleshooting() const;
};

class DesktopPrompts : public WindowPrompts {
public:
    DesktopPrompts(const settings::DeviceProfile& profile, HelpPages help);
    QStringList ChooseInputFiles(QWidget* parent) override;
    QString ChooseOutputFolder(QWidget* parent, const QString& current) override;
    std::optional<settings::ConversionSettings> EditSettings(
        QWidget* parent, const settings::ConversionSettings& current) override;
    std::optional<RowChoice> EditRowTracks(QWidget* parent, const QString& inputPath,
                                           const media::TrackPreferences& preferences,
                                           const RowChoice& current) override;
    void ShowFailedNotice(QWidget* parent, const QStringList& failures) override;
    std::optional<NextStepChoice> AskNextStep(QWidget* parent,
                                              const std::vector<DeviceDrive>& drives,
                                              int pspDrive,
                                              const std::string& pspDrivePath) override;
    // The mount table's text, watched for volumes mounted while "Next step"
    // is open (null: the running system's).
    void SetMountTable(std::function<std::string()> table) { mountTable_ = std::move(table); }
    bool ConfirmCloseDuringConversion(QWidget* parent) override;
    void WithdrawCloseQuestion() override;
    void ShowAbout(QWidget* parent) override;
    void OpenUrl(QWidget* parent, const QUrl& url) override;

private:
    // Shows a dialog's messages in boxes captioned with the window's title.
    std::function<void(QWidget*, const QString&)> Messages() const;

    const settings::DeviceProfile& profile_;
    HelpPages help_;
    std::function<std::string()> mountTable_;
    QPointer<QMessageBox> closeQuestion_;  // while it is open
};

// A message box with the window's title as its caption and an OK button.
void ShowPlainMessage(QWidget* parent, const QString& title, const QString& text);

// The filters of the Add dialog, first preselected.
QStringList InputFileFilters(const settings::DeviceProfile& profile);

// Opens the output folder with the desktop's opener; the library, the copy
// to a volume and the power-off are not part of this version and only say
// so in the status line.
class InterimPostBatchActions : public PostBatchActions {
public:
    using ReportFn = std::function<void(const QString&)>;
    explicit InterimPostBatchActions(ReportFn report) : report_(std::move(report)) {}
    void OpenOutputFolder(const std::string& folder) override;
    void AddToLibrary(const DeviceDrive& ipod, const std::string& outputFolder,
                      const std::vector<engine::FileListEntry>& rows) override;
    void CopyToDevice(const DeviceDrive& drive,
                      const std::vector<engine::FileListEntry>& rows) override;
    std::vector<DeviceDrive> Drives() override { return {}; }
    void PowerOff() override;

private:
    ReportFn report_;
};

}  // namespace app
