/*
 * Receives and sends datagrams through one non-blocking descriptor, with the I/O on the socket
 * queue and the handler calls on the delegate queue. Both factories go through make, which opens
 * the descriptor, fixes its addresses and only then attaches a notifier to the queue's context.
 * From there a readable descriptor leads to receive, which posts the datagrams it keeps to the
 * handler. The notifier and the posted work hold weak pointers, so they do nothing once the socket
 * is gone.
 */
#include "platform/net/UdpSocket.h"

#include "platform/net/HostAddress.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zv {

UdpSocket::UdpSocket(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegateQueue)
    : m_queue(std::move(socketQueue)), m_delegate(std::move(delegateQueue))
{
}

std::shared_ptr<UdpSocket> UdpSocket::bind(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegateQueue,
                                           const QHostAddress &address, quint16 port, QString *error)
{
    return make(std::move(socketQueue), std::move(delegateQueue), address, port, nullptr, 0, error);
}

std::shared_ptr<UdpSocket> UdpSocket::connectTo(std::shared_ptr<SocketQueue> socketQueue,
                                                std::shared_ptr<DelegateQueue> delegateQueue, const QHostAddress &local,
                                                const QHostAddress &peer, quint16 peerPort, QString *error)
{
    return make(std::move(socketQueue), std::move(delegateQueue), local, 0, &peer, peerPort, error);
}

std::shared_ptr<UdpSocket> UdpSocket::make(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegateQueue,
                                           const QHostAddress &local, quint16 localPort, const QHostAddress *peer,
                                           quint16 peerPort, QString *error)
{
    auto fail = [error](const QString &text) -> std::shared_ptr<UdpSocket> {
        if (error)
            *error = text;
        return nullptr;
    };
    // The family follows the peer when there is one; a wildcard local address then means "any" of it.
    const int family = peer ? socketFamily(*peer) : socketFamily(local);
    // Both addresses are converted for the one family, because a descriptor cannot bind in one
    // family and connect in another.
    SocketAddress localAddress = toSocketAddress(local, localPort, family);
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // With V6ONLY off, an IPv6 socket on the wildcard address can take IPv4 datagrams too. The
    // option has to be set before bind.
    if (family == AF_INET6) {
        const int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    // The error text is built before the close, which may overwrite errno.
    auto failClosing = [&](const char *call) {
        const QString text = QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return fail(text);
    };
    if (::bind(fd, localAddress.address(), localAddress.length) != 0)
        return failClosing("bind");
    // Connecting a UDP socket sends nothing: it fixes the destination, so send needs no address,
    // and the kernel then passes up only datagrams from that peer.
    if (peer) {
        const SocketAddress peerAddress = toSocketAddress(*peer, peerPort, family);
        if (::connect(fd, peerAddress.address(), peerAddress.length) != 0)
            return failClosing("connect");
    }
    // When port 0 was asked for, the real port is known only after bind, so it is read back from
    // the descriptor.
    sockaddr_storage bound = {};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0)
        return failClosing("getsockname");

    std::shared_ptr<UdpSocket> socket(new UdpSocket(std::move(socketQueue), std::move(delegateQueue)));
    socket->m_fd = fd;
    socket->m_localPort = portOf(bound);
    socket->m_peerPort = peer ? peerPort : 0;
    // A shared pointer in the notifier's lambda would keep the socket alive, and the destructor
    // that removes the notifier would not run.
    std::weak_ptr<UdpSocket> weak = socket;
    const bool started = socket->m_queue->sync([&] {
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, socket->m_queue->context());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [weak] {
            if (auto self = weak.lock())
                self->receive();
        });
        socket->m_notifier = notifier;
    });
    if (!started)
        return fail(QStringLiteral("the socket queue is shut down")); // the destructor closes the descriptor
    return socket;
}

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::close()
{
    // The notifier stops watching before the descriptor is closed (it may only go later, see deleteObject).
    m_queue->sync([this] {
        if (m_notifier)
            static_cast<QSocketNotifier *>(m_notifier)->setEnabled(false);
    });
    m_queue->deleteObject(m_notifier);
    // Going back to -1 lets the destructor follow an explicit close without closing a number the
    // system may since have given to another file.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void UdpSocket::setReceiveHandler(ReceiveHandler handler)
{
    // The handler is called with this mutex held, so a call running on another thread ends before
    // the swap.
    std::lock_guard lock(m_handlerMutex);
    m_handler = std::move(handler);
}

void UdpSocket::send(const QByteArray &datagram)
{
    std::weak_ptr<UdpSocket> weak = weak_from_this();
    // The descriptor and peer are tested when the work runs, not when it is posted. The result of
    // the send is ignored: a datagram the kernel cannot take at once is lost, not retried.
    m_queue->post([weak, datagram] {
        auto self = weak.lock();
        if (self && self->m_fd >= 0 && self->m_peerPort != 0)
            ::send(self->m_fd, datagram.constData(), size_t(datagram.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    });
}

void UdpSocket::receive()
{
    // One buffer serves the whole loop. Its size exceeds the largest ordinary UDP payload, so no
    // such datagram is cut short, and left(n) takes just the bytes received.
    QByteArray buffer(kMaxDatagram, Qt::Uninitialized);
    for (;;) {
        sockaddr_storage from = {};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        // An empty datagram gives n == 0 and is passed on as an empty array; only a negative
        // result ends the loop.
        if (n < 0)
            return; // nothing more now (or an error the next datagram will not have)
        // The limit is tested after the read, so a dropped datagram has already left the kernel's
        // buffer. With 256 waiting, the next one is read and discarded, and the loop goes on
        // draining.
        if (m_waiting.load() >= kMaxWaiting)
            continue;
        ++m_waiting;
        std::weak_ptr<UdpSocket> weak = weak_from_this();
        m_delegate->post([weak, datagram = buffer.left(n), host = hostOf(from), port = portOf(from)] {
            auto self = weak.lock();
            if (!self)
                return;
            // The place is given back before the handler runs, so the count covers datagrams still
            // waiting, not the one being handled.
            --self->m_waiting;
            std::lock_guard lock(self->m_handlerMutex);
            if (self->m_handler)
                self->m_handler(datagram, host, port);
        });
    }
}

} // namespace zv
