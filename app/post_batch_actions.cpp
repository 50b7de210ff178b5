#include "app/post_batch_actions.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/volume_watcher.h"

namespace app {

DesktopPostBatchActions::DesktopPostBatchActions(Services services)
    : services_(std::move(services)), context_(std::make_unique<QObject>()) {}

DesktopPostBatchActions::~DesktopPostBatchActions() { Stop(); }

void DesktopPostBatchActions::Attach(StatusFn status, std::function<void()> stateChanged) {
    status_ = std::move(status);
    stateChanged_ = std::move(stateChanged);
}

void DesktopPostBatchActions::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

void DesktopPostBatchActions::OpenOutputFolder(const std::string& folder) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder));
    if (services_.openUrl)
        services_.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void DesktopPostBatchActions::AddToLibrary(const std::string& outputFolder,
                                           const std::vector<engine::FileListEntry>& rows) {
    if (services_.library) engine::AddToMediaLibrary(*services_.library, outputFolder, rows);
}

std::vector<DeviceDrive> DesktopPostBatchActions::Drives() { return SystemDrives(); }

void DesktopPostBatchActions::CopyToDevice(const DeviceDrive& drive,
                                           const std::vector<engine::FileListEntry>& rows) {
    if (busy_) return;
    Join();
    const bool mounted = services_.stillMounted
                             ? services_.stillMounted(drive)
                             : engine::PreselectedDrive(engine::ListDrives(engine::ReadMountInfo(),
                                                                           nullptr),
                                                        drive.path) >= 0;
    if (!mounted) {
        if (status_)
            status_(QStringLiteral("Copy stopped: %1 is no longer mounted.").arg(drive.displayName));
        return;
    }
    stop_.store(false);
    busy_ = true;
    if (stateChanged_) stateChanged_();
    std::vector<engine::PspCopyItem> items = engine::PspCopyItems(rows);
    copy_ = std::thread([this, volume = drive.path, items = std::move(items)] {
        engine::PspCopyHooks hooks;
        hooks.status = [this](const std::string& text) {
            Post([this, t = QString::fromStdString(text)] {
                if (status_) status_(t);
            });
        };
        hooks.stopRequested = [this] { return stop_.load(); };
        engine::CopyToPsp(volume, items, hooks, services_.copyChunk);
        Post([this] {
            Join();
            busy_ = false;
            if (stateChanged_) stateChanged_();
        });
    });
}

void DesktopPostBatchActions::Join() {
    if (copy_.joinable()) copy_.join();
}

void DesktopPostBatchActions::Stop() {
    stop_.store(true);
    Join();
    // Reports still queued from the copy are dropped with their receiver.
    context_ = std::make_unique<QObject>();
    busy_ = false;
}

void DesktopPostBatchActions::PowerOff() {
    if (!services_.power) {
        if (status_) status_(QString::fromStdString(engine::PowerOffRefusedText("no power service")));
        return;
    }
    engine::RequestPowerOff(*services_.power, [this](const std::string& text) {
        if (status_) status_(QString::fromStdString(text));
    });
}

}  // namespace app
