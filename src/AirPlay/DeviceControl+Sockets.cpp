// The stream sockets of a session: made on ports from the process-wide counter, each on queues of its
// own, accepting only the sender's host, and all closed with the session.
#include "AirPlay/DeviceControl.h"

#include "AirPlay/H264VideoDecoder.h"
#include "platform/net/HostAddress.h"
#include "platform/net/SocketQueues.h"
#include "platform/net/StreamSockets.h"
#include "platform/net/UdpSocket.h"

#include <QUuid>

#include <cstdio>

namespace zv {

namespace {

// The ports of stream sockets, and the numbers in their queues' labels, for the whole process; changed on
// the main thread only.
constexpr std::uint64_t kFirstStreamPort = 4243;
std::uint64_t g_port = kFirstStreamPort;
std::uint64_t g_threadIndex = 0;

// How many ports a socket tries before it gives up; a taken port is skipped.
constexpr int kPortAttempts = 32;
// Sound-over-TCP connections a session keeps at once (their data is dropped anyway).
constexpr int kMaxSoundConnections = 4;

quint16 takePort()
{
    if (g_port > 0xFFFF)
        g_port = kFirstStreamPort; // the answers carry 16-bit ports: the counter starts over
    return quint16(g_port++);
}

QString newLabel(const char *kind, std::uint64_t index, const QString &uuid)
{
    return QStringLiteral("com.caldrith.%1%2.%3").arg(QLatin1String(kind)).arg(index).arg(uuid);
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void report(const char *format, const QString &error)
{
    std::printf(format, error.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

std::uint64_t DeviceControl::nextStreamPort() { return g_port; }

std::uint64_t DeviceControl::nextThreadIndex() { return g_threadIndex; }

std::shared_ptr<StreamListener> DeviceControl::createTCPSocket()
{
    if (m_closed)
        return nullptr;
    const QString uuid = newUuid();
    const std::uint64_t index = g_threadIndex++;
    auto socketQueue = std::make_shared<SocketQueue>(newLabel("videoSocket", index, uuid));
    auto delegateQueue = std::make_shared<DelegateQueue>(newLabel("videoDelegate", index, uuid));
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        QString error;
        auto listener = StreamListener::listen(socketQueue, delegateQueue, m_listenAddress, takePort(), &error);
        if (listener) {
            m_socketQueues.push_back(socketQueue);
            m_delegateQueues.push_back(delegateQueue);
            return listener;
        }
        report("\nBind TCP Port Fail:%s", error);
    }
    socketQueue->shutdown();
    delegateQueue->shutdown();
    return nullptr;
}

std::shared_ptr<UdpSocket> DeviceControl::createUDPSocket()
{
    if (m_closed)
        return nullptr;
    auto delegateQueue = std::make_shared<DelegateQueue>(newLabel("audioDelegate", g_threadIndex++, newUuid()));
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        QString error;
        auto socket = UdpSocket::bind(m_audioSocketQueue, delegateQueue, m_listenAddress, takePort(), &error);
        if (socket)
            return socket;
        report("\nS Bind UDP Port Fail:%s", error);
    }
    delegateQueue->shutdown();
    return nullptr;
}

std::shared_ptr<UdpSocket> DeviceControl::createUDPSocketWithAddress(const QHostAddress &host, quint16 port)
{
    if (m_closed)
        return nullptr;
    auto delegateQueue = std::make_shared<DelegateQueue>(newLabel("audioDelegate", g_threadIndex++, newUuid()));
    QString error;
    auto socket = UdpSocket::connectTo(m_audioSocketQueue, delegateQueue, m_listenAddress, host, port, &error);
    if (!socket) {
        report("\nS Bind UDP Port Fail:%s", error);
        delegateQueue->shutdown();
    }
    return socket;
}

void DeviceControl::listenFor(const std::shared_ptr<StreamListener> &listener, StreamRole role)
{
    if (!listener)
        return;
    // Runs on the listener's delegate queue. The session outlives its handlers: close() clears them and
    // waits for one that runs. Only the sender's host may connect; the rest happens on the main thread.
    listener->setAcceptHandler([this, role](const std::shared_ptr<StreamConnection> &connection) {
        if (!sameHost(connection->peerAddress(), m_peerHost)) {
            connection->disconnect();
            return;
        }
        std::weak_ptr<DeviceControl> weak = m_self;
        Dispatch::main([weak, role, connection] {
            if (auto self = weak.lock())
                self->acceptedStream(role, connection);
            else
                connection->disconnect();
        });
    });
}

namespace {
// Reads a connection whose bytes mean nothing to the receiver, and drops them.
void discardAll(const std::shared_ptr<StreamConnection> &connection)
{
    std::weak_ptr<StreamConnection> weak = connection;
    connection->setHandlers(
        [weak](const QByteArray &, long tag) {
            if (auto c = weak.lock())
                c->readAvailable(tag);
        },
        [] {});
    connection->readAvailable(0);
}

void drop(std::shared_ptr<StreamConnection> &connection)
{
    if (!connection)
        return;
    connection->clearHandlers();
    connection->disconnect();
    connection.reset();
}
} // namespace

void DeviceControl::acceptedStream(StreamRole role, const std::shared_ptr<StreamConnection> &connection)
{
    if (m_closed) {
        connection->disconnect();
        return;
    }
    switch (role) {
    case StreamRole::Event:
        // The first connection takes the listener's place; the listener stops.
        if (m_eventConnection || !m_eventListener) {
            connection->disconnect();
            return;
        }
        m_eventListener->clearHandlers();
        m_eventListener->close();
        m_eventListener.reset();
        m_eventConnection = connection;
        discardAll(connection);
        break;
    case StreamRole::Video:
        // A newer video connection replaces the older one, which is closed.
        m_videoReader.reset();
        drop(tcp_new_dataSocket);
        tcp_new_dataSocket = connection;
        if (MirrorStreams::installed().videoReader)
            m_videoReader = MirrorStreams::installed().videoReader(*this, connection);
        if (!m_videoReader)
            discardAll(connection);
        break;
    case StreamRole::Sound:
        if (m_soundConnections.size() >= kMaxSoundConnections) {
            drop(m_soundConnections.first());
            m_soundConnections.removeFirst();
        }
        m_soundConnections.append(connection);
        discardAll(connection);
        break;
    }
}

void DeviceControl::watchDatagrams(const std::shared_ptr<UdpSocket> &socket, bool data)
{
    if (!socket)
        return;
    // On the socket's delegate queue; close() clears the handler before the session goes.
    socket->setReceiveHandler([this, data](const QByteArray &datagram, const QHostAddress &from, quint16) {
        if (!sameHost(from, m_peerHost))
            return;
        auto session = soundSession();
        if (!session)
            return;
        if (data)
            session->receiveData(datagram);
        else
            session->receiveOther();
    });
}

void DeviceControl::retire(std::shared_ptr<UdpSocket> &socket)
{
    if (!socket)
        return;
    socket->clearHandler();
    socket->close();
    // Its delegate queue is its own.
    socket->delegateQueue()->shutdown();
    socket.reset();
}

void DeviceControl::closeSockets()
{
    m_videoReader.reset();
    for (auto *listener : {&m_eventListener, &tcp_dataSocket, &tcp_a_dataSocket}) {
        if (*listener) {
            (*listener)->clearHandlers();
            (*listener)->close();
            listener->reset();
        }
    }
    drop(m_eventConnection);
    drop(tcp_new_dataSocket);
    for (auto &connection : m_soundConnections)
        drop(connection);
    m_soundConnections.clear();
    retire(udp_timingSocket);
    retire(udp_controlSocket);
    controlSocketChanged();
    retire(udp_dataSocket);
    // Nothing of the session runs on its queues any more once they are shut down.
    for (auto &queue : m_socketQueues)
        queue->shutdown();
    for (auto &queue : m_delegateQueues)
        queue->shutdown();
    m_socketQueues.clear();
    m_delegateQueues.clear();
    m_audioSocketQueue->shutdown();
    // No reader runs any more: the decoder can go.
    if (videoDecoder) {
        videoDecoder->newFrameAvailable = nullptr;
        videoDecoder.reset();
    }
}

void DeviceControl::controlSocketChanged()
{
    std::lock_guard lock(m_controlMutex);
    m_resendSocket = udp_controlSocket;
}

void DeviceControl::sendControl(const std::uint8_t *bytes, std::size_t length)
{
    std::shared_ptr<UdpSocket> socket;
    {
        std::lock_guard lock(m_controlMutex);
        socket = m_resendSocket;
    }
    if (socket)
        socket->send(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length)));
}

quint16 DeviceControl::eventPort() const
{
    return m_eventListener ? m_eventListener->localPort() : m_eventConnection ? m_eventConnection->localPort() : 0;
}

quint16 DeviceControl::dataPort() const { return tcp_dataSocket ? tcp_dataSocket->localPort() : 0; }

quint16 DeviceControl::soundTcpPort() const { return tcp_a_dataSocket ? tcp_a_dataSocket->localPort() : 0; }

quint16 DeviceControl::udpDataPort() const { return udp_dataSocket ? udp_dataSocket->localPort() : 0; }

quint16 DeviceControl::timingPort() const { return udp_timingSocket ? udp_timingSocket->localPort() : 0; }

quint16 DeviceControl::controlPort() const { return udp_controlSocket ? udp_controlSocket->localPort() : 0; }

} // namespace zv
