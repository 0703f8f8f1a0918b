/*
 * Holds the process-wide receiver and delegate pointers and passes connection reports from one to
 * the other. Neither pointer is owned, so both objects must live for as long as they are set.
 */
#include "services/devices/ConnectedSenders.h"

namespace zv {

namespace {

class NoReceiver final : public ConnectedSenders {
public:
    QList<RecordDevice> connectClients() const override { return {}; }
};

const ConnectedSenders *g_receiver = nullptr;
ConnectedSendersDelegate *g_delegate = nullptr;

} // namespace

bool ConnectedSenders::isConnected(const RecordDevice &sender) const
{
    // The list is searched with RecordDevice's equality, which compares type and identity, so a
    // sender whose name has changed since still matches.
    return sender.type == RecordDevice::Type::Air && !sender.isNone() && connectClients().contains(sender);
}

const ConnectedSenders &ConnectedSenders::receiver()
{
    static const NoReceiver none;
    // Callers get a usable reference even with nothing installed, and need no null check.
    return g_receiver ? *g_receiver : none;
}

void ConnectedSenders::install(const ConnectedSenders *receiver) { g_receiver = receiver; }

void ConnectedSenders::setDelegate(ConnectedSendersDelegate *delegate) { g_delegate = delegate; }

ConnectedSendersDelegate *ConnectedSenders::delegate() { return g_delegate; }

void ConnectedSenders::reportConnected(const RecordDevice &sender)
{
    // Without a delegate the report is dropped, not kept for one set later.
    if (g_delegate)
        g_delegate->didConnectToClient(sender);
}

void ConnectedSenders::reportDisconnected(const RecordDevice &sender, const MaybeError &error)
{
    if (g_delegate)
        g_delegate->didDisconnectToClient(sender, error);
}

} // namespace zv
