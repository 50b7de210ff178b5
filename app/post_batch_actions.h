// The actions after a completed batch as the programs carry them out: the
// desktop's opener for the output folder, the media library (pelicast), the
// copy to a PSP volume on a thread of its own (gannetcast), and the
// power-off through the login manager.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <thread>

#include "app/services.h"
#include "engine/media_library.h"
#include "engine/power_service.h"
#include "engine/psp_copy.h"

namespace app {

class DesktopPostBatchActions : public PostBatchActions {
public:
    struct Services {
        engine::MediaLibrary* library = nullptr;   // not owned
        engine::PowerService* power = nullptr;     // not owned
        std::function<void(const QUrl&)> openUrl;  // null: the desktop's opener
        // Whether a drive is still a mounted volume (null: the mount table).
        std::function<bool(const DeviceDrive&)> stillMounted;
        size_t copyChunk = engine::kDefaultCopyChunk;
    };

    explicit DesktopPostBatchActions(Services services);
    ~DesktopPostBatchActions() override;

    void Attach(StatusFn status, std::function<void()> stateChanged) override;
    void OpenOutputFolder(const std::string& folder) override;
    void AddToLibrary(const std::string& outputFolder,
                      const std::vector<engine::FileListEntry>& rows) override;
    // Starts the copy and returns; Busy() until it has ended.
    void CopyToDevice(const DeviceDrive& drive,
                      const std::vector<engine::FileListEntry>& rows) override;
    std::vector<DeviceDrive> Drives() override;
    void PowerOff() override;
    bool Busy() const override { return busy_; }
    void Cancel() override { stop_.store(true); }
    void Stop() override;

private:
    void Post(std::function<void()> fn);
    void Join();

    Services services_;
    StatusFn status_;
    std::function<void()> stateChanged_;
    std::unique_ptr<QObject> context_;  // queued calls from the copy's thread land here
    std::atomic<bool> stop_{false};
    bool busy_ = false;
    std::thread copy_;
};

}  // namespace app
