#pragma once
// The mirroring receiver as the shell reads it: the open senders (connectClients) and the reports of a
// sender connecting and going away. The receiver installs itself here when the program is put together;
// until then (and in builds without it) receiver() answers an empty list and nothing is reported.
//
// Contract of the receiver that fills it:
//  - connectClients() lists the open senders in the order their control connections were accepted, each
//    a RecordDevice of Type::Air whose identity names that one connection for its whole life and is never
//    given to a later one; its name is the name the sender announced, empty until then.
//  - A sender is listed once it has paired and its session has its key (a connection that has not, is not
//    offered to the user). When the connection ends it is taken out of the list first, and only then
//    reported to the delegate as gone.
//  - didConnectToClient is reported once the sender's session is connected (it is listed by then).
//  - Everything happens on the main thread; the delegate is called there, synchronously.
#include "services/contracts/RecordDevice.h"
#include "platform/core/Error.h"

#include <QList>

namespace zv {

class ConnectedSendersDelegate {
public:
    virtual ~ConnectedSendersDelegate() = default;
    virtual void didConnectToClient(const RecordDevice &sender) = 0;
    virtual void didDisconnectToClient(const RecordDevice &sender, const MaybeError &error) = 0;
};

class ConnectedSenders {
public:
    virtual ~ConnectedSenders() = default;
    virtual QList<RecordDevice> connectClients() const = 0;

    // Whether a sender (by identity) is open now.
    bool isConnected(const RecordDevice &sender) const;

    // The receiver in force; an empty one until install() was called.
    static const ConnectedSenders &receiver();
    // Installs the receiver (not owned; it lives until the process ends); nullptr goes back to none.
    static void install(const ConnectedSenders *receiver);

    // The one delegate (the main controller), not owned; nullptr for none. The receiver reports through
    // reportConnected / reportDisconnected, which call it when one is set.
    static void setDelegate(ConnectedSendersDelegate *delegate);
    static ConnectedSendersDelegate *delegate();
    static void reportConnected(const RecordDevice &sender);
    static void reportDisconnected(const RecordDevice &sender, const MaybeError &error);
};

} // namespace zv
