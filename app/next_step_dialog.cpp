#include "app/next_step_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "app/dialog_units.h"

namespace app {

NextStepDialog::NextStepDialog(const settings::DeviceProfile& profile, const QString& title,
                               const QString& deviceAction, std::vector<DeviceDrive> drives,
                               int preselectedDrive, MessageFn message, QWidget* parent)
    : QDialog(parent), profile_(profile), message_(std::move(message)) {
    const bool psp = profile.kind == settings::DeviceKind::Psp;
    setWindowTitle(title);
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    const DialogUnits du(font());
    setFixedSize(du.X(186), du.Y(psp ? 84 : 68));

    auto* text = new QLabel(QStringLiteral("Conversion completed."), this);
    text->setGeometry(du.Rect(7, 7, 172, 8));
    auto* group = new QGroupBox(QStringLiteral("Next step"), this);
    group->setGeometry(du.Rect(7, 18, 172, psp ? 59 : 43));
    // Radio buttons are children of the dialog so that their positions are
    // the dialog's own.
    openFolder_ = new QRadioButton(QStringLiteral("Open output folder"), this);
    openFolder_->setGeometry(du.Rect(19, 30, 150, 10));
    deviceAction_ = new QRadioButton(deviceAction, this);
    deviceAction_->setGeometry(du.Rect(19, 42, 150, 10));
    connect(openFolder_, &QRadioButton::clicked, this, [this] { Choose(kOpenFolder); });
    connect(deviceAction_, &QRadioButton::clicked, this, [this] { Choose(kDeviceAction); });
    if (psp) {
        driveList_ = new QComboBox(this);
        driveList_->setGeometry(du.X(19), du.Y(57), du.X(144),
                                std::max(du.Y(12), driveList_->sizeHint().height()));
        for (const DeviceDrive& d : drives) AddDrive(d, preselectedDrive);
    }
}

QRadioButton* NextStepDialog::Radio(int id) const {
    return id == kOpenFolder ? openFolder_ : id == kDeviceAction ? deviceAction_ : nullptr;
}

void NextStepDialog::AddDrive(const DeviceDrive& drive, int preselectedDrive) {
    if (!driveList_) return;
    drives_.push_back(drive);
    driveList_->addItem(drive.displayName);
    if (drive.number == preselectedDrive && preselectedDrive >= 0)
        driveList_->setCurrentIndex(driveList_->count() - 1);
    else if (driveList_->count() == 1)
        driveList_->setCurrentIndex(-1);
}

void NextStepDialog::DisableDeviceAction(const QString& reason) {
    deviceAction_->setEnabled(false);
    deviceAction_->setToolTip(reason);
}

void NextStepDialog::Choose(int id) {
    if (id == kOpenFolder) {
        choice_ = {0, {}};
        accept();
        return;
    }
    if (profile_.kind == settings::DeviceKind::Psp) {
        const int at = driveList_->currentIndex();
        if (at < 0 || static_cast<size_t>(at) >= drives_.size()) {
            // Nothing chosen yet: the dialog stays, with no choice made.
            deviceAction_->setAutoExclusive(false);
            deviceAction_->setChecked(false);
            deviceAction_->setAutoExclusive(true);
            if (message_) message_(this, QStringLiteral("Please select your PSP first"));
            return;
        }
        choice_ = {1, drives_[static_cast<size_t>(at)]};
    } else {
        choice_ = {1, {}};
    }
    accept();
}

}  // namespace app
