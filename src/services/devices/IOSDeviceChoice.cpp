/*
 * Applies new cable lists and picks through setIOSDevice(), which settles the cable choice, falls
 * back to the default cable or the first open sender, and refills the rows. That fallback is
 * skipped while m_airDevice is set, so a sender has to be in place before the call. Picks are
 * checked against the cables and senders as they are now, since a row on show can outlive its
 * device.
 */
#include "services/devices/IOSDeviceChoice.h"

#include "services/devices/ConnectedSenders.h"
#include "platform/core/Strings.h"

namespace zv {

QList<RecordDevice> IOSDeviceChoice::senders() const
{
    return (m_receiver ? *m_receiver : ConnectedSenders::receiver()).connectClients();
}

void IOSDeviceChoice::setIOSDevices(const QList<RecordDevice> &cables, const RecordDevice &defaultCable)
{
    m_cables = cables;
    m_defaultCable = defaultCable;
    if (!m_airDevice.isNone() && !senders().contains(m_airDevice))
        m_airDevice = {};
    // A chosen cable is tried again and kept while it is listed. A chosen sender blocks the
    // default cable, so plugging in a cable does not take over from it.
    if (!m_iOSDevice.isNone())
        setIOSDevice(m_iOSDevice);
    else if (!m_cables.isEmpty() && m_airDevice.isNone())
        setIOSDevice(m_defaultCable);
    else
        setIOSDevice({});
}

void IOSDeviceChoice::setIOSDevice(const RecordDevice &cable)
{
    if (!cable.isNone() && m_cables.contains(cable)) {
        m_iOSDevice = cable;
    } else if (!m_cables.isEmpty() && m_airDevice.isNone() && m_cables.contains(m_defaultCable)) {
        m_iOSDevice = m_defaultCable;
    } else {
        m_iOSDevice = {};
        const QList<RecordDevice> open = senders();
        // Only with no cables at all: a default cable missing from a non-empty list leaves nothing
        // chosen.
        if (m_cables.isEmpty() && m_airDevice.isNone() && !open.isEmpty())
            m_airDevice = open.first();
    }
    fillRows();
}

void IOSDeviceChoice::selectRow(int index)
{
    const RecordDevice device = m_rows.at(index);
    const bool stillThere = device.type == RecordDevice::Type::Capture ? m_cables.contains(device)
                                                                        : senders().contains(device);
    if (device.isNone() || !stillThere) {
        m_airDevice = {};
        setIOSDevice({});
    } else if (device.type == RecordDevice::Type::Capture) {
        m_airDevice = {};
        setIOSDevice(device);
    } else {
        // Set before the call, because setIOSDevice({}) with no sender chosen would take the
        // default cable.
        m_airDevice = device;
        setIOSDevice({});
    }
}

bool IOSDeviceChoice::choose(const RecordDevice &device)
{
    if (device.type == RecordDevice::Type::Air && !device.isNone() && senders().contains(device)) {
        m_airDevice = device;
        setIOSDevice({});
        return true;
    }
    if (device.type == RecordDevice::Type::Capture && m_cables.contains(device)) {
        setIOSDevice(device);
        m_airDevice = {};
        return true;
    }
    return false;
}

void IOSDeviceChoice::fillRows() { m_rows = IOSDeviceList(m_cables, senders()); }

QString IOSDeviceChoice::placeholder() { return localized("iOS Devices"); }

QStringList IOSDeviceChoice::rowTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_rows.count(); ++i)
        titles << m_rows.at(i).name;
    return titles;
}

QStringList IOSDeviceChoice::rowImages() const
{
    QStringList images;
    for (int i = 0; i < m_rows.count(); ++i)
        images << IOSDeviceList::imageName(m_rows.at(i));
    return images;
}

// Cables lead the rows, so a cable's index in m_cables is also its row. With two cables the second
// sender is row 3. Row 0 also stands for no choice and for a sender missing from the rows.
int IOSDeviceChoice::selectedRow() const
{
    if (!m_iOSDevice.isNone())
        return int(m_cables.indexOf(m_iOSDevice));
    if (m_airDevice.isNone())
        return 0;
    const int i = m_rows.indexOf(m_airDevice);
    return i < 0 ? 0 : i;
}

bool IOSDeviceChoice::statusMarkVisible(bool canRecordCableDevices) const
{
    return !m_airDevice.isNone() || (!m_iOSDevice.isNone() && canRecordCableDevices);
}

} // namespace zv
