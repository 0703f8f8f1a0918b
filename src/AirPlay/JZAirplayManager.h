#pragma once
// The screen-mirroring receiver: it listens for the control connections of senders, advertises itself
// as "_raop._tcp" and "_airplay._tcp" on the local network, keeps the list of open senders and tells its
// delegate when one connects, when its session has its key and when it goes away.
//
// One receiver serves the program (manager()); tests make their own with ReceiverOptions (a port of
// their choice, 0 for any free one, a fake publisher, fixed random bytes). It is started once and runs
// until the process ends. The receiver holds an Ed25519 identity made when it is created and never
// stored, so every launch presents a new one.
//
// Unsafe outside input is bounded here too: at most maxConnections control connections at once (more are
// closed at acceptance), and a connection that sends no request within firstRequestTimeout is closed.
//
// Main thread only: the listener, every connection, every delegate call and every change of
// connectClients happen there.
#include "AirPlay/RSATools.h"
#include "AirPlay/ServiceRecords.h"
#include "platform/core/Error.h"
#include "platform/net/ServicePublisher.h"
#include "platform/net/TcpConnection.h"

#include <QHostAddress>
#include <QList>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class AirDevice;
class DeviceControl;
class JZAirplayManager;
class SessionKeyComponent;

// Every method is optional: the defaults do nothing.
class JZAirplayManagerDelegate {
public:
    virtual ~JZAirplayManagerDelegate() = default;
    // A connection was accepted; no request has been read yet.
    virtual void willConnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &, const std::shared_ptr<DeviceControl> &) {}
    // The sender's session has its key (through the session's own connectHander, as long as no client
    // replaced it).
    virtual void didConnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &, const std::shared_ptr<DeviceControl> &) {}
    // The control connection ended; the connection is out of connectClients already. Told once by the
    // connection and once more by its session.
    virtual void didDisconnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &, const MaybeError &) {}
};

struct ReceiverOptions {
    QHostAddress listenAddress = QHostAddress(QHostAddress::Any); // also the address of the stream sockets
    quint16 port = 5000;                                           // 0: any free port
    RandomSource *random = nullptr;                                // null: the system's
    std::shared_ptr<ServicePublisher> publisher;                   // null: the Avahi daemon's
    std::shared_ptr<const SessionKeyComponent> keyComponent;       // null: the ZVK1 scheme
    // The hardware-address text of the first Ethernet-type interface ("00:1A:2B:3C:4D:5E"); null or an
    // empty text: none, and the address is all zeros.
    std::function<QString()> deviceId;
    int maxConnections = 16;
    double firstRequestTimeout = 10.0;
};

class JZAirplayManager {
public:
    // The program's receiver, made on first use with the program's options; lives until the process ends.
    static JZAirplayManager &manager();
    // The options manager() makes the receiver with; set once at start-up, before its first use.
    static void setProgramOptions(ReceiverOptions options);

    explicit JZAirplayManager(ReceiverOptions options = {});
    ~JZAirplayManager();
    JZAirplayManager(const JZAirplayManager &) = delete;
    JZAirplayManager &operator=(const JZAirplayManager &) = delete;

    void setDelegate(JZAirplayManagerDelegate *delegate) { m_delegate = delegate; }
    JZAirplayManagerDelegate *delegate() const { return m_delegate; }

    // Listens (a listener of an earlier call is replaced) and, when that worked, advertises both services
    // on the listener's port under the name; whether the listener could take its port. A receiver whose
    // port cannot be taken, or which has no identity (no random bytes), advertises nothing.
    bool startAirPlayForSize(const QSizeF &size, const QString &name);

    const QList<std::shared_ptr<AirDevice>> &connectClients() const { return m_connectClients; }
    QSizeF videoSize() const { return m_videoSize; }
    quint16 listeningPort() const { return originRPSocket.localPort(); }
    // The two services as last advertised (empty before).
    const ServiceRecord &roapService() const { return m_roapService; }
    const ServiceRecord &tcpService() const { return m_tcpService; }
    const ReceiverIdentity *identity() const { return m_identity ? &*m_identity : nullptr; }
    const HardwareAddress &default_hwaddr() const { return m_hwaddr; }
    const ReceiverOptions &options() const { return m_options; }
    const SessionKeyComponent &keyComponent() const { return *m_keyComponent; }
    RandomSource &random() const { return *m_options.random; }

    // Takes a connection out of connectClients (nothing when it is not there).
    void removeClient(const AirDevice *device);

private:
    void accept(std::unique_ptr<TcpConnection> socket);

    ReceiverOptions m_options;
    std::shared_ptr<const SessionKeyComponent> m_keyComponent;
    std::optional<ReceiverIdentity> m_identity;
    JZAirplayManagerDelegate *m_delegate = nullptr;
    QSizeF m_videoSize;
    HardwareAddress m_hwaddr{};
    TcpListener originRPSocket;
    ServiceRecord m_roapService, m_tcpService;
    QList<std::shared_ptr<AirDevice>> m_connectClients;
};

} // namespace zv
