// "Next step": offered when a batch has completed. Choosing one of the two
// radio buttons ends the dialog; there is no OK button.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"

class QComboBox;
class QGroupBox;
class QRadioButton;

namespace app {

// A volume the outputs can go to: a PSP's memory stick, or an iPod.
struct DeviceDrive {
    QString displayName;
    int number = -1;        // 2 .. 25
    std::string path;       // mount folder
};

struct NextStepChoice {
    int choice = 0;         // 0 open the output folder, 1 the device action
    DeviceDrive drive;      // choice 1: the PSP volume or the iPod
};

class NextStepDialog : public QDialog {
    Q_OBJECT
public:
    using MessageFn = std::function<void(QWidget* parent, const QString& text)>;
    static constexpr int kOpenFolder = 1041, kDeviceAction = 1042, kDriveList = 1047;

    // `drives` fill the drive list; the one numbered `preselectedDrive` is
    // selected, else the PSP build's first. The iPod build shows the list
    // only when it holds several iPods: one iPod is the choice itself.
    NextStepDialog(const settings::DeviceProfile& profile, const QString& title,
                   const QString& deviceAction, std::vector<DeviceDrive> drives,
                   int preselectedDrive, MessageFn message, QWidget* parent = nullptr);

    const NextStepChoice& Choice() const { return choice_; }
    QRadioButton* Radio(int id) const;
    QComboBox* DriveList() const { return driveList_; }

    // Adds a volume that appeared while the dialog is open; it enables the
    // device action.
    void AddDrive(const DeviceDrive& drive, int preselectedDrive);
    // Shows the device action disabled, with `reason` as its tooltip (as it
    // is when the dialog opens with no volume to offer).
    void DisableDeviceAction(const QString& reason);
    // The tooltip of the disabled device action: no iPod, no PSP stick.
    static QString NoDeviceText(const settings::DeviceProfile& profile);

private:
    void Choose(int id);
    void Arrange();

    const settings::DeviceProfile& profile_;
    std::vector<DeviceDrive> drives_;
    MessageFn message_;
    QRadioButton* openFolder_;
    QRadioButton* deviceAction_;
    QComboBox* driveList_ = nullptr;
    QGroupBox* group_ = nullptr;
    bool preferredListed_ = false;
    NextStepChoice choice_;
};

}  // namespace app
