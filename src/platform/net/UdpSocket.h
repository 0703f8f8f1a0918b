#pragma once
// A UDP socket off the main thread: bound to a local port, or connected to one peer (the system picks
// the local port then). It receives from the moment it is made; each datagram goes to its handler on the
// delegate queue. Datagrams that arrive while too many wait for the handler are dropped, so a flood
// cannot grow the queue without bound.
//
// Threading as for the stream sockets (StreamSockets.h): I/O on the SocketQueue, the handler on the
// DelegateQueue, clearHandler() returns when no handler call runs any more; any thread.
#include "platform/net/SocketQueues.h"

#include <QByteArray>
#include <QHostAddress>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace zv {

class UdpSocket : public std::enable_shared_from_this<UdpSocket> {
public:
    using ReceiveHandler = std::function<void(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort)>;
    static constexpr int kMaxWaiting = 256;
    static constexpr qint64 kMaxDatagram = 65536;

    // Bound to address:port (port 0: any free one).
    static std::shared_ptr<UdpSocket> bind(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegateQueue,
                                           const QHostAddress &address, quint16 port, QString *error);
    // Connected to peer:peerPort from a local port the system picks on the local address.
    static std::shared_ptr<UdpSocket> connectTo(std::shared_ptr<SocketQueue> socketQueue,
                                                std::shared_ptr<DelegateQueue> delegateQueue, const QHostAddress &local,
                                                const QHostAddress &peer, quint16 peerPort, QString *error);
    ~UdpSocket();

    quint16 localPort() const { return m_localPort; }
    quint16 connectedPort() const { return m_peerPort; }
    bool isConnected() const { return m_peerPort != 0; }
    const std::shared_ptr<DelegateQueue> &delegateQueue() const { return m_delegate; }

    void setReceiveHandler(ReceiveHandler handler);
    void clearHandler() { setReceiveHandler(nullptr); }
    // Sends to the connected peer; dropped on a socket that is not connected.
    void send(const QByteArray &datagram);
    void close();

private:
    UdpSocket(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegateQueue);
    static std::shared_ptr<UdpSocket> make(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegateQueue,
                                           const QHostAddress &local, quint16 localPort, const QHostAddress *peer,
                                           quint16 peerPort, QString *error);
    void receive(); // on the socket queue

    std::shared_ptr<SocketQueue> m_queue;
    std::shared_ptr<DelegateQueue> m_delegate;
    int m_fd = -1;
    QObject *m_notifier = nullptr; // QSocketNotifier on m_queue
    quint16 m_localPort = 0, m_peerPort = 0;
    std::atomic<int> m_waiting{0};
    std::recursive_mutex m_handlerMutex;
    ReceiveHandler m_handler;
};

} // namespace zv
