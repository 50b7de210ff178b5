// Watches the mount table while "Next step" is open: volumes mounted
// meanwhile are reported once each, numbered after those already listed.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/next_step_dialog.h"
#include "devices/psp_drives.h"

namespace app {

DeviceDrive ToDeviceDrive(const engine::Volume& d);
engine::Volume ToVolume(const DeviceDrive& d);

class VolumeWatcher : public QObject {
    Q_OBJECT
public:
    using TableFn = std::function<std::string()>;
    using LabelsFn = std::function<engine::LabelLookup()>;

    // `listed`: the entries already offered. Polls every `intervalMs` (0:
    // only when Poll() is called).
    VolumeWatcher(std::vector<DeviceDrive> listed, TableFn table, LabelsFn labels,
                  int intervalMs = 1000, QObject* parent = nullptr);
    // Only volumes `accept` takes are reported (null: all).
    void SetFilter(engine::VolumeFilter accept) { accept_ = std::move(accept); }
    // Reads the table; reports each new volume through `arrived`.
    void Poll();

signals:
    void arrived(const app::DeviceDrive& drive);

private:
    std::vector<engine::Volume> listed_;
    TableFn table_;
    LabelsFn labels_;
    engine::VolumeFilter accept_;
    std::string lastTable_;
    QTimer timer_;
};

}  // namespace app
