/*
 * Joins cables and senders into one range of positions without merging the two lists: at() splits
 * a position at the cable count, and indexOf() adds that count back for a sender.
 */
#include "services/devices/IOSDeviceList.h"

#include "services/devices/ConnectedSenders.h"

namespace zv {

IOSDeviceList IOSDeviceList::withSenders(const QList<RecordDevice> &cables, const ConnectedSenders &receiver)
{
    return IOSDeviceList(cables, receiver.connectClients());
}

RecordDevice IOSDeviceList::at(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int cableCount = int(m_cables.size());
    // With two cables, position 3 is m_senders[1].
    return index < cableCount ? m_cables[index] : m_senders[index - cableCount];
}

int IOSDeviceList::indexOf(const RecordDevice &device) const
{
    if (device.isNone())
        return -1;
    if (device.type == RecordDevice::Type::Capture)
        return int(m_cables.indexOf(device));
    const qsizetype i = m_senders.indexOf(device);
    // A missing sender has to give -1 before the cable count is added; with two cables the sum
    // would be 1, a valid position.
    return i < 0 ? -1 : int(m_cables.size() + i);
}

QString IOSDeviceList::menuTitle(const RecordDevice &device)
{
    return (isAirplay(device) ? QStringLiteral("[WiFi]%1") : QStringLiteral("[USB]%1")).arg(device.name);
}

QString IOSDeviceList::imageName(const RecordDevice &device)
{
    return isAirplay(device) ? QStringLiteral("home_ic_airplay.pdf") : QStringLiteral("home_ic_usb.pdf");
}

} // namespace zv
