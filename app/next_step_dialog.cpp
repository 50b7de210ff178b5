#include "app/next_step_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "app/dialog_units.h"
#include "devices/ipod_library.h"

namespace app {

NextStepDialog::NextStepDialog(const settings::DeviceProfile& profile, const QString& title,
                               const QString& deviceAction, std::vector<DeviceDrive> drives,
                               int preselectedDrive, MessageFn message, QWidget* parent)
    : QDialog(parent), profile_(profile), message_(std::move(message)) {
    setWindowTitle(title);
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    const DialogUnits du(font());

    auto* text = new QLabel(QStringLiteral("Conversion completed."), this);
    text->setGeometry(du.Rect(7, 7, 172, 8));
    group_ = new QGroupBox(QStringLiteral("Next step"), this);
    // Radio buttons are children of the dialog so that their positions are
    // the dialog's own.
    openFolder_ = new QRadioButton(QStringLiteral("Open output folder"), this);
    openFolder_->setGeometry(du.Rect(19, 30, 150, 10));
    deviceAction_ = new QRadioButton(deviceAction, this);
    deviceAction_->setGeometry(du.Rect(19, 42, 150, 10));
    connect(openFolder_, &QRadioButton::clicked, this, [this] { Choose(kOpenFolder); });
    connect(deviceAction_, &QRadioButton::clicked, this, [this] { Choose(kDeviceAction); });
    driveList_ = new QComboBox(this);
    driveList_->setGeometry(du.X(19), du.Y(57), du.X(144),
                            std::max(du.Y(12), driveList_->sizeHint().height()));
    for (const DeviceDrive& d : drives) AddDrive(d, preselectedDrive);
    // Nothing to copy to: the choice is shown greyed out, saying why, until
    // a volume appears.
    if (drives_.empty()) DisableDeviceAction(NoDeviceText(profile_));
    Arrange();
}

QString NextStepDialog::NoDeviceText(const settings::DeviceProfile& profile) {
    return profile.kind == settings::DeviceKind::Psp
               ? QStringLiteral("No PSP memory stick is mounted.")
               : QString::fromLatin1(engine::kNoIpodText.data(),
                                     static_cast<qsizetype>(engine::kNoIpodText.size()));
}

void NextStepDialog::Arrange() {
    // The PSP build always shows its drive list; the iPod build only when
    // there is a choice to make.
    const bool list = profile_.kind == settings::DeviceKind::Psp || drives_.size() > 1;
    const DialogUnits du(font());
    driveList_->setVisible(list);
    group_->setGeometry(du.Rect(7, 18, 172, list ? 59 : 43));
    setFixedSize(du.X(186), du.Y(list ? 84 : 68));
}

QRadioButton* NextStepDialog::Radio(int id) const {
    return id == kOpenFolder ? openFolder_ : id == kDeviceAction ? deviceAction_ : nullptr;
}

void NextStepDialog::AddDrive(const DeviceDrive& drive, int preselectedDrive) {
    drives_.push_back(drive);
    driveList_->addItem(drive.displayName);
    const int last = driveList_->count() - 1;
    if (drive.number == preselectedDrive && preselectedDrive >= 0) {
        driveList_->setCurrentIndex(last);
        preferredListed_ = true;
    } else if (profile_.kind == settings::DeviceKind::Psp) {
        // Every volume listed is a stick or can be one: the first is the
        // choice until the one used last turns up.
        if (last == 0) driveList_->setCurrentIndex(0);
    } else {
        // A single iPod is chosen by itself; among several, the user picks
        // one unless the one used last is there.
        driveList_->setCurrentIndex(last == 0 ? 0 : preferredListed_ ? driveList_->currentIndex() : -1);
    }
    deviceAction_->setEnabled(true);
    deviceAction_->setToolTip(QString());
    Arrange();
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
    const int at = driveList_->currentIndex();
    if (at < 0 || static_cast<size_t>(at) >= drives_.size()) {
        // Nothing chosen yet: the dialog stays, with no choice made.
        deviceAction_->setAutoExclusive(false);
        deviceAction_->setChecked(false);
        deviceAction_->setAutoExclusive(true);
        if (message_)
            message_(this, profile_.kind == settings::DeviceKind::Psp
                               ? QStringLiteral("Please select your PSP first")
                               : QStringLiteral("Please select your iPod first"));
        return;
    }
    choice_ = {1, drives_[static_cast<size_t>(at)]};
    accept();
}

}  // namespace app
