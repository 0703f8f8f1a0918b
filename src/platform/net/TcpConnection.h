#pragma once
// A TCP connection driven by the main event loop (a control connection of the receiver), and the
// listener that accepts them.
//
// TcpConnection delivers every chunk of bytes as it arrives and one closing event, all on the main
// thread. Time-outs run on the main clock (Dispatch), so tests can move time by hand:
//  - a deadline (setDeadline) closes the connection with a time-out error unless it is cleared first;
//  - a write that is not fully handed to the system within its time-out closes it the same way.
// The closing event comes once, for the peer closing (no error), a socket error or a time-out; it does
// not come after disconnect() or destruction. Main thread only.
#include "platform/core/Dispatch.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace zv {

class TcpConnection {
public:
    // Takes the socket (connected, on the main thread).
    explicit TcpConnection(QTcpSocket *socket);
    ~TcpConnection();
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;

    std::function<void(const QByteArray &chunk)> onData;
    std::function<void(const MaybeError &error)> onClosed;

    QHostAddress peerAddress() const { return m_peer; }
    quint16 peerPort() const { return m_peerPort; }
    QHostAddress localAddress() const { return m_local; }
    bool isOpen() const;

    void setDeadline(double seconds);
    void clearDeadline();
    void write(const QByteArray &bytes, double timeoutSeconds);
    // Sends what is queued, then closes; the closing event follows (without an error).
    void closeAfterWriting();
    // Ends the connection at once, without a closing event.
    void disconnect();

private:
    void closedWith(const MaybeError &error);
    void timedOut(const char *what);

    struct SocketDeleter {
        void operator()(QTcpSocket *socket) const;
    };
    std::unique_ptr<QTcpSocket, SocketDeleter> m_socket;
    QHostAddress m_peer, m_local;
    quint16 m_peerPort = 0;
    TimerId m_deadline = 0, m_writeDeadline = 0;
    bool m_closed = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // guards timer tasks against destruction
};

// Accepts connections on the main thread and hands each over as a TcpConnection.
class TcpListener {
public:
    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener &) = delete;
    TcpListener &operator=(const TcpListener &) = delete;

    // Listens on the address and port (0: any free port); false with errorString() when it cannot.
    bool listen(const QHostAddress &address, quint16 port);
    void close();
    bool isListening() const;
    quint16 localPort() const;
    QHostAddress localAddress() const;
    QString errorString() const;

    std::function<void(std::unique_ptr<TcpConnection>)> onAccept;

private:
    std::unique_ptr<QTcpServer> m_server;
};

} // namespace zv
