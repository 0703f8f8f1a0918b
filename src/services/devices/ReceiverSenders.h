#pragma once
// The mirroring receiver as the shell sees it (ConnectedSenders), made from the program's receiver.
//
// A sender is offered to the user once it has paired and its session has its key: a connection that only
// opened the port, or failed to pair, is never listed (the receiver itself still keeps every accepted
// connection in its connectClients). Each one is listed as a sender of its connection's identity and the
// name it announced. The receiver's reports of a sender's session becoming ready and of a connection
// ending go on to the shell's delegate. Main thread only.
#include "AirPlay/JZAirplayManager.h"
#include "services/devices/ConnectedSenders.h"

namespace zv {

class ReceiverSenders final : public ConnectedSenders, public JZAirplayManagerDelegate {
public:
    // Becomes the receiver's delegate.
    explicit ReceiverSenders(JZAirplayManager &receiver);
    ~ReceiverSenders() override;

    QList<RecordDevice> connectClients() const override;

    void didConnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &device,
                            const std::shared_ptr<DeviceControl> &session) override;
    void didDisconnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &device, const MaybeError &error) override;

    static RecordDevice recordDevice(const AirDevice &device);

private:
    JZAirplayManager &m_receiver;
};

} // namespace zv
