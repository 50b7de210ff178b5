/*
 * Carries out what follows a completed batch: opening the output folder, adding converted files to
 * a device's library or copying them to a device volume, and asking for power-off. The two long
 * actions run one at a time on copy_, a std::thread. Their status texts and the final state change
 * are queued through context_, a QObject made on the constructing thread, so status_ and
 * stateChanged_ run on that thread's event loop. busy_ is set by Run and cleared once the thread
 * is joined, or by Stop. Until Attach is called, status texts and state changes go nowhere.
 */
#include "app/post_batch_actions.h"

#include <new>

#include <QDesktopServices>
#include <QUrl>

#include "app/volume_watcher.h"
#include "devices/ipod_library.h"

namespace app {

DesktopPostBatchActions::DesktopPostBatchActions(Services services)
    : services_(std::move(services)), context_(std::make_unique<QObject>()) {}

DesktopPostBatchActions::~DesktopPostBatchActions() { Stop(); }

void DesktopPostBatchActions::Attach(StatusFn status, std::function<void()> stateChanged) {
    status_ = std::move(status);
    stateChanged_ = std::move(stateChanged);
}

void DesktopPostBatchActions::Post(std::function<void()> fn) {
    // The connection is queued, so fn runs later from context_'s event loop and never inside the
    // caller, even when the caller is on that same thread.
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

void DesktopPostBatchActions::OpenOutputFolder(const std::string& folder) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder));
    // An injected opener takes precedence; otherwise the desktop's default handler opens the
    // folder URL.
    if (services_.openUrl)
        services_.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

std::string DesktopPostBatchActions::MountTable() const {
    return services_.mountTable ? services_.mountTable() : engine::ReadMountInfo();
}

std::vector<engine::Volume> DesktopPostBatchActions::Devices(const engine::LabelLookup& labels) const {
    const std::string table = MountTable();
    // DeviceKind::Ipod is listed with ListIpods; every other kind lists drives filtered through
    // the stick filter over the removable disks.
    if (services_.device == settings::DeviceKind::Ipod) return engine::ListIpods(table, labels);
    return engine::ListDrives(table, labels, engine::PspStickFilter(engine::RemovableDisks()));
}

std::vector<DeviceDrive> DesktopPostBatchActions::Drives() {
    std::vector<DeviceDrive> out;
    for (const engine::Volume& d : Devices(engine::DiskLabels())) out.push_back(ToDeviceDrive(d));
    return out;
}

bool DesktopPostBatchActions::StillMounted(const DeviceDrive& drive) const {
    if (services_.stillMounted) return services_.stillMounted(drive);
    // Without an injected check, the drive counts as mounted when PreselectedDrive finds its path
    // among freshly listed volumes, a non-negative result; no label lookup is passed.
    return engine::PreselectedDrive(Devices(nullptr), drive.path) >= 0;
}

void DesktopPostBatchActions::AddToLibrary(const DeviceDrive& ipod, const std::string& outputFolder,
                                           const std::vector<engine::FileListEntry>& rows) {
    // A request made while a thread runs is ignored. Join reaps a finished thread, because
    // assigning to a still-joinable std::thread calls std::terminate.
    if (busy_) return;
    Join();
    // The mount is checked again at the moment of starting, so a volume removed since it was
    // listed starts nothing and only the status says why.
    if (!StillMounted(ipod)) {
        if (status_) status_(QStringLiteral("Stopped: %1 is no longer mounted.").arg(ipod.displayName));
        return;
    }
    // The folder, the converted paths and the chunk size are computed here and captured by value,
    // so the thread does not read rows or services_ after this call returns.
    Run([folder = ipod.path, files = engine::ConvertedPaths(rows, outputFolder),
         chunk = services_.copyChunk](const Status& status, const std::function<bool()>& stop) {
        engine::IpodOptions options;
        options.copyChunk = chunk;
        engine::IpodLibrary library(folder, options);
        engine::AddToMediaLibrary(library, files, {status, stop});
    });
}

void DesktopPostBatchActions::CopyToDevice(const DeviceDrive& drive,
                                           const std::vector<engine::FileListEntry>& rows) {
    if (busy_) return;
    Join();
    // Same guard and mount check as AddToLibrary, with its own status wording.
    if (!StillMounted(drive)) {
        if (status_)
            status_(QStringLiteral("Copy stopped: %1 is no longer mounted.").arg(drive.displayName));
        return;
    }
    Run([volume = drive.path, items = engine::ConvertedFiles(rows, std::string()),
         chunk = services_.copyChunk](const Status& status, const std::function<bool()>& stop) {
        engine::CopyToPsp(volume, items, {status, stop}, chunk);
    });
}

void DesktopPostBatchActions::Run(Work work) {
    // The stop flag is cleared so that a Cancel aimed at an earlier run does not end this one at
    // once. busy_ and stateChanged_ come before the thread starts, so the window sees the busy
    // state first.
    stop_.store(false);
    busy_ = true;
    if (stateChanged_) stateChanged_();
    copy_ = std::thread([this, work = std::move(work)] {
        // Each status text is copied into a QString and queued to context_'s thread rather than
        // calling status_ from the copy thread.
        const Status status = [this](const std::string& text) {
            Post([this, t = QString::fromStdString(text)] {
                if (status_) status_(t);
            });
        };
        // Nothing thrown may leave the thread: the copy ends with a word.
        try {
            work(status, [this] { return stop_.load(); });
        } catch (const std::bad_alloc&) {
            status("Stopped: out of memory.");
        } catch (...) {
            status("Stopped: the copy failed.");
        }
        // The last queued call joins the finishing thread on the owning thread, then clears busy_
        // and reports the state change; the join waits at most for the thread function to return.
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
    // busy_ is cleared here because the final queued call that would have cleared it was dropped
    // along with the old context.
    busy_ = false;
}

void DesktopPostBatchActions::PowerOff() {
    // Without a power service the status reads "The computer could not be shut down: no power
    // service."
    if (!services_.power) {
        if (status_) status_(QString::fromStdString(engine::PowerOffRefusedText("no power service")));
        return;
    }
    engine::RequestPowerOff(*services_.power, [this](const std::string& text) {
        if (status_) status_(QString::fromStdString(text));
    });
}

}  // namespace app
