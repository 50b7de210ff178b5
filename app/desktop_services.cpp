/*
 * Desktop versions of the window's prompts and services. Each prompt builds a Centred dialog and
 * runs it modally with exec(). Accepted becomes the result; anything else becomes an empty value
 * or nullopt. Help pages are local files under one folder. OpenUrl shows local URLs in the help
 * window and hands others to the desktop. While the next-step dialog runs, a VolumeWatcher feeds
 * it newly arrived drives. Of the post-batch actions, only opening the folder does anything; the
 * rest report a message.
 */
#include "app/desktop_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include "app/button_images.h"
#include "app/centred_dialog.h"
#include "app/failed_files_dialog.h"
#include "app/help_window.h"
#include "app/look.h"
#include "app/settings_dialog.h"
#include "app/tracks_dialog.h"
#include "app/volume_watcher.h"
#include "devices/ipod_library.h"

namespace app {

namespace {
// The page is joined to the folder as a local file URL; the fragment is set only when one is
// given.
QUrl PageUrl(const std::filesystem::path& folder, const char* page, const char* fragment) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString((folder / page).string()));
    if (fragment) url.setFragment(QString::fromLatin1(fragment));
    return url;
}
}  // namespace

QUrl HelpPages::Contents() const { return PageUrl(folder, "index.html", nullptr); }
QUrl HelpPages::About() const { return PageUrl(folder, "about.html", nullptr); }
QUrl HelpPages::Troubleshooting() const { return PageUrl(folder, "troubleshooting.html", nullptr); }

void ShowPlainMessage(QWidget* parent, const QString& title, const QString& text) {
    Centred<QMessageBox> box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

// The PSP gets one video filter plus All Files. The iPod gets a combined audio-and-video filter,
// then video, audio and All Files. OpenedMimeTypes reads only the first entry.
QStringList InputFileFilters(const settings::DeviceProfile& profile) {
    const QString video = QStringLiteral(
        "*.avi *.asf *.mpg *.wmv *.m1v *.mp4 *.qt *.rm *.rmvb *.m2v *.ts *.vob *.dat *.mkv "
        "*.dvr-ms");
    const QString audio = QStringLiteral("*.wav *.mp3 *.mp2 *.mp1 *.m4a *.ra *.wma");
    if (profile.kind == settings::DeviceKind::Psp)
        return {QStringLiteral("Video Files (%1)").arg(video), QStringLiteral("All Files (*)")};
    return {QStringLiteral("Audio and Video Files (%1 %2)").arg(video, audio),
            QStringLiteral("Video Files (%1)").arg(video),
            QStringLiteral("Audio Files (%1)").arg(audio), QStringLiteral("All Files (*)")};
}

DesktopPrompts::DesktopPrompts(const settings::DeviceProfile& profile, HelpPages help)
    : profile_(profile), help_(std::move(help)) {}

QStringList DesktopPrompts::ChooseInputFiles(QWidget* parent) {
    Centred<QFileDialog> dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(InputFileFilters(profile_));
    // A cancelled dialog gives an empty list.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString DesktopPrompts::ChooseOutputFolder(QWidget* parent, const QString& current) {
    Centred<QFileDialog> dialog(parent, QStringLiteral("Select output folder"), current);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // A cancelled dialog or an empty selection gives an empty string; otherwise the first
    // selection is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<settings::ConversionSettings> DesktopPrompts::EditSettings(
    QWidget* parent, const settings::ConversionSettings& current) {
    Centred<SettingsDialog> dialog(profile_, current, Messages(), parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Result();
}

std::function<void(QWidget*, const QString&)> DesktopPrompts::Messages() const {
    // The init-capture copies the product title, so the returned function keeps its own title.
    return [title = LookOf(profile_).productTitle](QWidget* parent, const QString& text) {
        ShowPlainMessage(parent, title, text);
    };
}

std::optional<RowChoice> DesktopPrompts::EditRowTracks(QWidget* parent, const QString& inputPath,
                                                       const media::TrackPreferences& preferences,
                                                       const RowChoice& current) {
    Centred<TracksDialog> dialog(inputPath, preferences, current, TracksDialog::ChooseFileFn{}, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Result();
}

void DesktopPrompts::ShowFailedNotice(QWidget* parent, const QStringList& failures) {
    Centred<FailedFilesDialog> dialog(LookOf(profile_).productTitle, help_.Troubleshooting(),
                                      [this, parent](const QUrl& url) { OpenUrl(parent, url); }, failures, parent);
    dialog.exec();
}

std::optional<NextStepChoice> DesktopPrompts::AskNextStep(QWidget* parent,
                                                          const std::vector<DeviceDrive>& drives,
                                                          int pspDrive,
                                                          const std::string& pspDrivePath) {
    const Look& look = LookOf(profile_);
    Centred<NextStepDialog> dialog(profile_, look.productTitle, look.deviceAction, drives, pspDrive,
                                   Messages(), parent);
    const bool ipod = profile_.kind == settings::DeviceKind::Ipod;
    // The watcher lives only while the dialog runs. It reads mounts through mountTable_ when that
    // is set, and through ReadMountInfo otherwise.
    VolumeWatcher watcher(
        drives, [this] { return mountTable_ ? mountTable_() : engine::ReadMountInfo(); },
        [] { return engine::DiskLabels(); });
    // For the PSP, only removable disks that pass the stick filter are reported.
    if (!ipod) watcher.SetFilter(engine::PspStickFilter(engine::RemovableDisks()));
    QObject::connect(&watcher, &VolumeWatcher::arrived, &dialog,
                     [&dialog, pspDrivePath, ipod](const DeviceDrive& d) {
                         // For the iPod, a new drive is offered only if it holds an iPod database.
                         if (ipod && !engine::HoldsIpodDatabase(d.path)) return;
                         // A new drive is preselected when PreselectedDrive matches it against the
                         // saved PSP drive path; without a saved path nothing is preselected.
                         const bool preferred = !pspDrivePath.empty() &&
                                                engine::PreselectedDrive({ToVolume(d)},
                                                                         pspDrivePath) >= 0;
                         // The drive's own number marks it as preselected, and -1 leaves the
                         // selection as it is.
                         dialog.AddDrive(d, preferred ? d.number : -1);
                     });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
}

bool DesktopPrompts::ConfirmCloseDuringConversion(QWidget* parent) {
    Centred<QMessageBox> box(QMessageBox::Question, LookOf(profile_).productTitle,
                             QStringLiteral("A file is being converted. Stop the conversion and quit?\n"
                                            "The part converted so far is kept."),
                             QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // This points at the box on the stack while exec() runs, so WithdrawCloseQuestion can end it.
    closeQuestion_ = &box;
    // Only an explicit Yes quits; the default button is No.
    return box.exec() == QMessageBox::Yes;
}

void DesktopPrompts::WithdrawCloseQuestion() {
    // Ends the open question as if No were chosen, so ConfirmCloseDuringConversion returns false.
    if (closeQuestion_) closeQuestion_->done(QMessageBox::No);
}

void DesktopPrompts::ShowAbout(QWidget* parent) {
    const Look& look = LookOf(profile_);
    Centred<AboutDialog> dialog(look.aboutCaption, look.aboutText, ProgramIcon(look.colourA),
                                help_.About(), [this, parent](const QUrl& url) { OpenUrl(parent, url); }, parent);
    dialog.exec();
}

void DesktopPrompts::OpenUrl(QWidget* parent, const QUrl& url) {
    // Non-local URLs go to the desktop's default handler.
    if (!url.isLocalFile()) {
        QDesktopServices::openUrl(url);
        return;
    }
    // Local pages open modally in the help window, titled "<product> Help".
    Centred<HelpWindow> window(QStringLiteral("%1 Help").arg(LookOf(profile_).productTitle), url, parent);
    window.exec();
}

void InterimPostBatchActions::OpenOutputFolder(const std::string& folder) {
    // Opens the folder through the desktop, normally in its file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void InterimPostBatchActions::AddToLibrary(const DeviceDrive&, const std::string&,
                                           const std::vector<engine::FileListEntry>&) {
    // These actions only send a message through report_; the drive and file arguments are ignored.
    report_(QStringLiteral("Adding to the media library is not available in this version."));
}

void InterimPostBatchActions::CopyToDevice(const DeviceDrive&,
                                           const std::vector<engine::FileListEntry>&) {
    report_(QStringLiteral("Copying to the PSP is not available in this version."));
}

void InterimPostBatchActions::PowerOff() {
    report_(QStringLiteral("Shutting down is not available in this version; "
                           "the computer stays on."));
}

}  // namespace app
