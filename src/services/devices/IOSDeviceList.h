#pragma once
// The recordable iOS devices as one list, the way every place that shows them (the iOS card's drop-down,
// the main menu's and the status item's submenus, the Touch Bar scrubber) lists and picks them: the cable
// devices first, in the order given, then the receiver's open senders in the order they connected.
//
// Every entry carries the device itself (its identity), so that whatever was picked from a list shown a
// while ago is found again by identity, never by its position in a list that may have changed since.
#include "services/contracts/RecordDevice.h"

#include <QList>
#include <QString>

namespace zv {

class ConnectedSenders;

class IOSDeviceList {
public:
    IOSDeviceList() = default;
    IOSDeviceList(QList<RecordDevice> cables, QList<RecordDevice> senders)
        : m_cables(std::move(cables)), m_senders(std::move(senders)) {}
    // The given cable devices and the receiver's senders as they are now.
    static IOSDeviceList withSenders(const QList<RecordDevice> &cables, const ConnectedSenders &receiver);

    const QList<RecordDevice> &cables() const { return m_cables; }
    const QList<RecordDevice> &senders() const { return m_senders; }
    int count() const { return int(m_cables.size() + m_senders.size()); }
    bool isEmpty() const { return count() == 0; }

    // The device at a position: a cable device below cables().size(), else the sender at
    // (position - cables().size()); no device outside the list.
    RecordDevice at(int index) const;
    // Position of a device by identity, -1 when it is not listed.
    int indexOf(const RecordDevice &device) const;
    bool contains(const RecordDevice &device) const { return indexOf(device) >= 0; }

    // Menu title of an entry: "[USB]%@" for a cable device, "[WiFi]%@" for a sender, with its name (empty
    // while it has none).
    static QString menuTitle(const RecordDevice &device);
    // Image of an entry: "home_ic_usb.pdf" for a cable device, "home_ic_airplay.pdf" for a sender.
    static QString imageName(const RecordDevice &device);
    static bool isAirplay(const RecordDevice &device) { return device.type == RecordDevice::Type::Air; }

    bool operator==(const IOSDeviceList &o) const { return m_cables == o.m_cables && m_senders == o.m_senders; }

private:
    QList<RecordDevice> m_cables;
    QList<RecordDevice> m_senders;
};

} // namespace zv
