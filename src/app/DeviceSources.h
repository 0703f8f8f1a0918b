#pragma once
// The devices the main controller offers, and the mirroring receiver it starts, reached through slots the
// owning layers fill when the program is put together. An empty slot means the source does not exist in
// this build: no cameras, no cabled devices (Linux has no capture path for them), no senders.
#include "services/contracts/RecordDevice.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>

namespace zv {

struct DeviceSources {
    // Number of video capture devices (cameras) present now.
    std::function<int()> cameraCount;
    // Cabled devices present now, in the order the device list shows them.
    std::function<QList<RecordDevice>()> cableDevices;
    // The receiver's open senders (connectClients), in the order their connections were accepted.
    std::function<QList<RecordDevice>()> airSenders;
    // Starts the mirroring receiver: video size and service name (startAirPlayForSize:name:).
    std::function<void(QSize size, const QString &name)> startReceiver;

    int cameras() const { return cameraCount ? cameraCount() : 0; }
    QList<RecordDevice> cables() const { return cableDevices ? cableDevices() : QList<RecordDevice>{}; }
    QList<RecordDevice> senders() const { return airSenders ? airSenders() : QList<RecordDevice>{}; }
    // Whether the device is still present (looked up by identity).
    bool contains(const RecordDevice &device) const;

    static DeviceSources &shared();
};

} // namespace zv
