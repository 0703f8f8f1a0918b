/*
 * Turns accepted TCP connections into AirDevice and DeviceControl pairs and publishes the two
 * service records that lead senders to the listener. startAirPlayForSize opens the listener first
 * and builds the records from the port it got; accept then adds each admitted device to
 * m_connectClients and informs the delegate. A device stays in that list until removeClient or the
 * destructor takes it out. Both starting and accepting stop early when there is no identity.
 */
#include "AirPlay/JZAirplayManager.h"

#include "AirPlay/AirDevice.h"
#include "AirPlay/DeviceControl.h"
#include "AirPlay/SessionKeyComponent.h"

#include <QDebug>

namespace zv {

namespace {
ReceiverOptions &programOptions()
{
    static ReceiverOptions options;
    return options;
}
} // namespace

void JZAirplayManager::setProgramOptions(ReceiverOptions options) { programOptions() = std::move(options); }

JZAirplayManager &JZAirplayManager::manager()
{
    // The constructor takes a copy of the options, so setProgramOptions has no effect on this
    // receiver once it exists.
    static JZAirplayManager *receiver = new JZAirplayManager(programOptions()); // lives as long as the process
    return *receiver;
}

JZAirplayManager::JZAirplayManager(ReceiverOptions options) : m_options(std::move(options))
{
    if (!m_options.random)
        m_options.random = &RandomSource::system();
    m_keyComponent = m_options.keyComponent ? m_options.keyComponent : std::make_shared<ZVK1KeyScheme>();
    m_identity = ReceiverIdentity::make(*m_options.random);
    if (!m_identity)
        logFailure("JZAirplayManager init", 0, QStringLiteral("no random bytes for the receiver's identity"));
    originRPSocket.onAccept = [this](std::unique_ptr<TcpConnection> socket) { accept(std::move(socket)); };
}

JZAirplayManager::~JZAirplayManager()
{
    originRPSocket.close();
    if (m_options.publisher)
        m_options.publisher->withdrawAll();
    // The copy keeps each device alive through the loop, and with the member already empty a
    // removeClient call made meanwhile changes nothing.
    const auto clients = m_connectClients;
    m_connectClients.clear();
    for (const auto &device : clients) {
        device->forgetManager();
        if (auto session = device->deviceControl)
            session->close();
        device->close();
    }
}

bool JZAirplayManager::startAirPlayForSize(const QSizeF &size, const QString &name)
{
    m_videoSize = size;
    if (!m_identity)
        return false;
    const bool listening = originRPSocket.listen(m_options.listenAddress, m_options.port);
    if (!listening) {
        // A service nobody can reach is not advertised.
        logFailure("startAirPlayForSize", 0, QStringLiteral("cannot listen on port %1 (%2); the receiver is not advertised")
                                                 .arg(m_options.port)
                                                 .arg(originRPSocket.errorString()));
        return false;
    }
    m_hwaddr = hardwareAddressFromDeviceId(m_options.deviceId ? m_options.deviceId() : QString());
    // Asked of the listener, not of the options: with port 0 the system picks the number, and the
    // records must carry the real one.
    const quint16 port = originRPSocket.localPort();
    m_roapService = raopServiceRecord(name, port, m_identity->publicKey);
    m_tcpService = airplayServiceRecord(name, port, m_identity->publicKey, m_hwaddr);
    if (!m_options.publisher)
        m_options.publisher = makeAvahiPublisher();
    // A repeated start would otherwise leave the records of the earlier name or port beside the
    // new ones.
    m_options.publisher->withdrawAll();
    m_options.publisher->publish(m_roapService);
    m_options.publisher->publish(m_tcpService);
    qInfo().noquote() << "Screen-mirroring receiver: listening on port" << port;
    return true;
}

void JZAirplayManager::accept(std::unique_ptr<TcpConnection> socket)
{
    if (!m_identity)
        return;
    // With a limit of 16, the connection that arrives while 16 are listed is refused before a
    // device is made for it.
    if (m_connectClients.size() >= m_options.maxConnections) {
        qWarning().noquote() << "Screen-mirroring receiver: refused a connection from" << socket->peerAddress().toString()
                             << "- already" << m_connectClients.size() << "open";
        socket->disconnect();
        return;
    }
    auto device = std::make_shared<AirDevice>(*this, *m_identity, *m_options.random);
    device->videoSize = m_videoSize;
    m_connectClients.append(device);
    device->setSocket(std::move(socket), m_options.firstRequestTimeout);
    auto session = DeviceControl::deviceControlWithDevice(device);
    // The handler holds the receiver and the connection weakly: the session (which the connection holds)
    // must not keep its own connection alive through it.
    std::weak_ptr<AirDevice> weakDevice = device;
    session->connectHander = [this, weakDevice](DeviceControl &control, bool connected) {
        auto d = weakDevice.lock();
        if (connected && d && m_delegate)
            m_delegate->didConnectToClient(*this, d, control.shared_from_this());
    };
    // Comes last, when the device has its size, socket and session, so a delegate may replace the
    // connectHander set above.
    if (m_delegate)
        m_delegate->willConnectToClient(*this, device, session);
}

void JZAirplayManager::removeClient(const AirDevice *device)
{
    // This may release the last reference and destroy the device, so a caller that needs it
    // afterwards must hold its own.
    m_connectClients.removeIf([device](const std::shared_ptr<AirDevice> &d) { return d.get() == device; });
}

} // namespace zv
