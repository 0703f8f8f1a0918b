/*
 * Adapts the program's receiver to the shell: it filters the receiver's connections for the list
 * and turns its connect and disconnect reports into reports about a RecordDevice. recordDevice()
 * serves both ways, so a report carries the same identity as the list entry.
 */
#include "services/devices/ReceiverSenders.h"

#include "AirPlay/AirDevice.h"
#include "AirPlay/DeviceControl.h"

namespace zv {

ReceiverSenders::ReceiverSenders(JZAirplayManager &receiver) : m_receiver(receiver) { m_receiver.setDelegate(this); }

ReceiverSenders::~ReceiverSenders()
{
    // Another object may have become the delegate since, and its registration must stay.
    if (m_receiver.delegate() == this)
        m_receiver.setDelegate(nullptr);
}

RecordDevice ReceiverSenders::recordDevice(const AirDevice &device)
{
    return {RecordDevice::Type::Air, device.identity(), device.name()};
}

QList<RecordDevice> ReceiverSenders::connectClients() const
{
    QList<RecordDevice> out;
    for (const auto &device : m_receiver.connectClients()) {
        if (device->deviceControl && device->deviceControl->hasSessionKey())
            out.append(recordDevice(*device));
    }
    return out;
}

void ReceiverSenders::didConnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &device,
                                         const std::shared_ptr<DeviceControl> &)
{
    reportConnected(recordDevice(*device));
}

void ReceiverSenders::didDisconnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &device, const MaybeError &error)
{
    // No session key is checked here, so the end of a connection that was never listed is reported
    // too.
    reportDisconnected(recordDevice(*device), error);
}

} // namespace zv
