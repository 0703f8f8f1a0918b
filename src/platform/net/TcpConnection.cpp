/*
 * Wraps connected TCP sockets so that their owner gets data and a final event through callbacks
 * from the event loop. A peer's close, a socket error and a time-out all meet in closedWith(),
 * which shuts the socket through disconnect() before it calls onClosed; m_closed makes later
 * endings do nothing. A listener turns pending sockets into such connections and gives them away
 * through onAccept.
 */
#include "platform/net/TcpConnection.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace zv {

namespace {
// How much the socket reads ahead of its owner; the owner bounds what it keeps.
constexpr qint64 kReadAhead = 256 * 1024;
} // namespace

void TcpConnection::SocketDeleter::operator()(QTcpSocket *socket) const
{
    // The connection may go away inside one of the socket's own signals: the socket is deleted later.
    socket->deleteLater();
}

TcpConnection::TcpConnection(QTcpSocket *socket) : m_socket(socket)
{
    // An accepted socket is a child of its server; detached, it can outlive the listener and is
    // owned by the unique_ptr alone.
    m_socket->setParent(nullptr);
    m_socket->setReadBufferSize(kReadAhead);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_peer = m_socket->peerAddress();
    m_peerPort = m_socket->peerPort();
    m_local = m_socket->localAddress();
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] {
        // The owner may close or even destroy the connection from inside onData; read nothing more then.
        std::weak_ptr<int> alive = m_alive;
        while (!m_closed && m_socket->bytesAvailable() > 0) {
            const QByteArray chunk = m_socket->read(kReadAhead);
            if (chunk.isEmpty())
                break;
            if (onData)
                onData(chunk);
            // Checked before the loop condition, which would read members of a destroyed object.
            if (alive.expired())
                return;
        }
    });
    QObject::connect(m_socket.get(), &QTcpSocket::bytesWritten, m_socket.get(), [this] {
        // The deadline covers the whole backlog, so only an empty buffer ends it.
        if (m_socket->bytesToWrite() == 0) {
            Dispatch::cancel(m_writeDeadline);
            m_writeDeadline = 0;
        }
    });
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, m_socket.get(), [this] {
        const auto error = m_socket->error();
        // UnknownSocketError is what a socket reports when no error occurred, as after
        // closeAfterWriting(), so it counts as an orderly close.
        if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::UnknownSocketError)
            closedWith(std::nullopt);
        else
            closedWith(Error(QStringLiteral("Socket"), int(error), m_socket->errorString()));
    });
    QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, m_socket.get(), [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // disconnected follows
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            closedWith(Error(QStringLiteral("Socket"), int(error), m_socket->errorString()));
    });
}

TcpConnection::~TcpConnection() { disconnect(); }

bool TcpConnection::isOpen() const { return !m_closed; }

void TcpConnection::setDeadline(double seconds)
{
    // Arriving data does not extend the deadline; only another call does, by replacing the timer.
    clearDeadline();
    m_deadline = Dispatch::after(seconds, Dispatch::guarded(std::weak_ptr<int>(m_alive), [this] {
        m_deadline = 0;
        timedOut("read");
    }));
}

void TcpConnection::clearDeadline()
{
    Dispatch::cancel(m_deadline);
    m_deadline = 0;
}

void TcpConnection::write(const QByteArray &bytes, double timeoutSeconds)
{
    if (m_closed)
        return;
    m_socket->write(bytes);
    // Later writes do not extend a running deadline: after a write at 0 s with a time-out of 5 s,
    // another at 3 s that finds bytes still unsent leaves the limit at 5 s.
    if (m_writeDeadline == 0 && m_socket->bytesToWrite() > 0) {
        m_writeDeadline = Dispatch::after(timeoutSeconds, Dispatch::guarded(std::weak_ptr<int>(m_alive), [this] {
            m_writeDeadline = 0;
            timedOut("write");
        }));
    }
}

void TcpConnection::closeAfterWriting()
{
    // disconnectFromHost() first waits for unsent bytes; the write deadline keeps running
    // meanwhile and bounds that wait.
    if (!m_closed)
        m_socket->disconnectFromHost();
}

void TcpConnection::disconnect()
{
    if (m_closed)
        return;
    m_closed = true;
    clearDeadline();
    Dispatch::cancel(m_writeDeadline);
    m_writeDeadline = 0;
    // Cut before abort(), which emits disconnected at once, and before the destructor frees the
    // object the handlers capture.
    QObject::disconnect(m_socket.get(), nullptr, m_socket.get(), nullptr);
    m_socket->abort();
}

void TcpConnection::closedWith(const MaybeError &error)
{
    if (m_closed)
        return;
    disconnect();
    // The owner may destroy this object from inside the handler.
    if (auto handler = onClosed)
        handler(error);
}

void TcpConnection::timedOut(const char *what)
{
    closedWith(Error(QStringLiteral("Socket"), int(QAbstractSocket::SocketTimeoutError),
                     QStringLiteral("the %1 timed out").arg(QLatin1String(what))));
}

// --- listener ---

TcpListener::TcpListener() : m_server(std::make_unique<QTcpServer>()) {}

TcpListener::~TcpListener() { close(); }

bool TcpListener::listen(const QHostAddress &address, quint16 port)
{
    if (m_server->isListening())
        m_server->close();
    // Without this, listening a second time would leave two handlers connected.
    QObject::disconnect(m_server.get(), nullptr, m_server.get(), nullptr);
    if (!m_server->listen(address, port))
        return false;
    QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto connection = std::make_unique<TcpConnection>(socket);
            // Without onAccept the connection is destroyed at the end of this pass, which closes
            // it.
            if (onAccept)
                onAccept(std::move(connection));
        }
    });
    return true;
}

void TcpListener::close()
{
    if (m_server)
        m_server->close();
}

bool TcpListener::isListening() const { return m_server->isListening(); }

quint16 TcpListener::localPort() const { return m_server->isListening() ? m_server->serverPort() : 0; }

QHostAddress TcpListener::localAddress() const { return m_server->serverAddress(); }

QString TcpListener::errorString() const { return m_server->errorString(); }

} // namespace zv
