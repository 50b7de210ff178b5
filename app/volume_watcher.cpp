/*
 * Converts between the window's DeviceDrive and engine::Volume, and polls a mount-table text
 * through a caller-given function. A changed text goes to engine::AddArrivedDrives with the
 * volumes already listed, a label lookup and the filter, and each volume it returns is emitted as
 * `arrived`.
 */
#include "app/volume_watcher.h"

namespace app {

DeviceDrive ToDeviceDrive(const engine::Volume& d) {
    return {QString::fromStdString(d.displayName), d.number, d.path};
}

engine::Volume ToVolume(const DeviceDrive& d) {
    return {d.displayName.toStdString(), d.number, d.path};
}

VolumeWatcher::VolumeWatcher(std::vector<DeviceDrive> listed, TableFn table, LabelsFn labels,
                             int intervalMs, QObject* parent)
    : QObject(parent), table_(std::move(table)), labels_(std::move(labels)) {
    for (const DeviceDrive& d : listed) listed_.push_back(ToVolume(d));
    if (intervalMs > 0) {
        connect(&timer_, &QTimer::timeout, this, &VolumeWatcher::Poll);
        timer_.start(intervalMs);
    }
}

void VolumeWatcher::Poll() {
    if (!table_) return;
    std::string table = table_();
    // An unchanged table text returns here, before the label lookup is fetched or anything is
    // compared.
    if (table == lastTable_) return;
    lastTable_ = std::move(table);
    const engine::LabelLookup labelOf = labels_ ? labels_() : engine::LabelLookup();
    for (const engine::Volume& d : engine::AddArrivedDrives(listed_, lastTable_, labelOf, accept_))
        emit arrived(ToDeviceDrive(d));
}

}  // namespace app
