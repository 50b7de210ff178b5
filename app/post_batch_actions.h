// The actions after a completed batch as the programs carry them out: the
// desktop's opener for the output folder, the addition to an iPod's own
// database (pelicast) and the copy to a PSP volume (gannetcast), each on a
// thread of its own, and the power-off through the login manager.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <thread>

#include "app/services.h"
#include "devices/media_library.h"
#include "app/power_service.h"
#include "devices/psp_copy.h"
#include "devices/psp_drives.h"

namespace app {

class DesktopPostBatchActions : public PostBatchActions {
public:
    struct Services {
        // The volumes Drives() offers: iPods, or the PSP's memory sticks.
        settings::DeviceKind device = settings::DeviceKind::Psp;
        engine::PowerService* power = nullptr;     // not owned
        std::function<void(const QUrl&)> openUrl;  // null: the desktop's opener
        // The mount table's text (null: the running system's).
        std::function<std::string()> mountTable;
        // Whether a drive is still a mounted volume (null: the mount table).
        std::function<bool(const DeviceDrive&)> stillMounted;
        size_t copyChunk = engine::kDefaultCopyChunk;
    };

    explicit DesktopPostBatchActions(Services services);
    ~DesktopPostBatchActions() override;

    void Attach(StatusFn status, std::function<void()> stateChanged) override;
    void OpenOutputFolder(const std::string& folder) override;
    // Both start on their own thread and return; Busy() until they have ended.
    void AddToLibrary(const DeviceDrive& ipod, const std::string& outputFolder,
                      const std::vector<engine::FileListEntry>& rows) override;
    void CopyToDevice(const DeviceDrive& drive,
                      const std::vector<engine::FileListEntry>& rows) override;
    std::vector<DeviceDrive> Drives() override;
    void PowerOff() override;
    bool Busy() const override { return busy_; }
    void Cancel() override { stop_.store(true); }
    void Stop() override;

private:
    using Status = std::function<void(const std::string&)>;
    using Work = std::function<void(const Status& status, const std::function<bool()>& stop)>;

    void Post(std::function<void()> fn);
    void Join();
    std::string MountTable() const;
    // The mounted iPods, or the volumes that are or can be a PSP's stick.
    std::vector<engine::Volume> Devices(const engine::LabelLookup& labels) const;
    bool StillMounted(const DeviceDrive& drive) const;
    // Runs `work` on the action's thread, its status texts shown by the
    // window's thread.
    void Run(Work work);

    Services services_;
    StatusFn status_;
    std::function<void()> stateChanged_;
    std::unique_ptr<QObject> context_;  // queued calls from the copy's thread land here
    std::atomic<bool> stop_{false};
    bool busy_ = false;
    std::thread copy_;
};

}  // namespace app
