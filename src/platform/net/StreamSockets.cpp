/*
 * Accepts TCP connections and completes queued reads on them, with socket I/O on one thread and
 * handlers on another. A listener wraps each accepted socket in a connection and posts it to the
 * delegate queue for the accept handler. Read requests travel the other way, to the socket queue,
 * where pump() fills them in order and posts each finished one back. The request list, partial
 * buffer and end flag have no lock because only the socket queue touches them; handlers run under
 * a mutex.
 */
#include "platform/net/StreamSockets.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace zv {

namespace {
// What a connection reads ahead of its reader, and the largest chunk of a readAvailable.
constexpr qint64 kReadAhead = 256 * 1024;

} // namespace

// --- connection ---

StreamConnection::StreamConnection(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegate,
                                   QTcpSocket *socket)
    : m_queue(std::move(socketQueue)), m_delegate(std::move(delegate)), m_socket(socket)
{
    // Copied here on the socket's thread, so that the getters need not touch the socket.
    m_peer = socket->peerAddress();
    m_peerPort = socket->peerPort();
    m_localPort = socket->localPort();
}

StreamConnection::~StreamConnection()
{
    // The socket belongs to its queue's thread. After the queue was shut down it is gone already.
    QObject *socket = m_socket;
    m_queue->deleteObject(socket);
}

void StreamConnection::setHandlers(ReadHandler didRead, CloseHandler didClose)
{
    // Waits out a handler running on another thread; the mutex is recursive so that a handler may
    // call this itself.
    std::lock_guard lock(m_handlerMutex);
    m_didRead = std::move(didRead);
    m_didClose = std::move(didClose);
}

void StreamConnection::clearHandlers() { setHandlers(nullptr, nullptr); }

void StreamConnection::readExactly(qint64 length, long tag, qint64 spare)
{
    // Length 0 marks a readAvailable(), so smaller lengths are raised: readExactly(0, tag)
    // completes with one byte.
    queueRead({std::max<qint64>(length, 1), tag, std::max<qint64>(spare, 0)});
}

void StreamConnection::readAvailable(long tag) { queueRead({0, tag}); }

void StreamConnection::queueRead(Read read)
{
    std::weak_ptr<StreamConnection> weak = weak_from_this();
    m_queue->post([weak, read] {
        if (auto self = weak.lock()) {
            self->m_reads.append(read);
            // The bytes may have arrived before the request, and no new readyRead would announce
            // them.
            self->pump();
        }
    });
}

void StreamConnection::pump()
{
    while (m_socket && !m_reads.isEmpty()) {
        const Read read = m_reads.first();
        QByteArray bytes;
        if (read.length == 0) {
            bytes = m_socket->read(kReadAhead);
            if (bytes.isEmpty())
                return;
        } else {
            // Bytes arrive as they come; only what this read still needs is taken from the socket.
            if (m_partial.isEmpty())
                m_partial.reserve(read.length + read.spare);
            const qint64 missing = read.length - m_partial.size();
            // With the cap of 262144, a read of 600000 bytes needs at least three passes: 262144,
            // 262144 and 75712. Between them m_partial keeps the bytes and the request stays
            // first.
            if (missing > 0)
                m_partial += m_socket->read(std::min(missing, kReadAhead));
            if (m_partial.size() < read.length)
                return;
            bytes = std::move(m_partial);
            m_partial = QByteArray();
        }
        m_reads.removeFirst();
        std::weak_ptr<StreamConnection> weak = weak_from_this();
        // Held weakly: a queued delivery does not keep the connection alive, and its bytes are
        // dropped once that is gone.
        m_delegate->post([weak, bytes = std::move(bytes), tag = read.tag]() mutable {
            if (auto self = weak.lock())
                self->deliver(bytes, tag);
        });
    }
}

void StreamConnection::deliver(QByteArray &bytes, long tag)
{
    std::lock_guard lock(m_handlerMutex);
    if (m_didRead)
        m_didRead(bytes, tag);
}

void StreamConnection::deliverClose()
{
    std::lock_guard lock(m_handlerMutex);
    // Moved out first, so that the close is reported once and the running function survives a
    // clearHandlers() of its own.
    if (auto handler = std::move(m_didClose)) {
        m_didClose = nullptr;
        handler();
    }
}

void StreamConnection::disconnect()
{
    std::weak_ptr<StreamConnection> weak = weak_from_this();
    m_queue->post([weak] {
        auto self = weak.lock();
        if (!self || !self->m_socket)
            return;
        // The flag and the cut signals keep abort() from reporting this close. Reads already
        // posted to the delegate queue still reach the handler unless it is cleared.
        self->m_ended = true;
        QObject::disconnect(self->m_socket, nullptr, nullptr, nullptr);
        self->m_socket->abort();
    });
}

// --- listener ---

StreamListener::StreamListener(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegateQueue)
    : m_queue(std::move(socketQueue)), m_delegate(std::move(delegateQueue))
{
}

std::shared_ptr<StreamListener> StreamListener::listen(std::shared_ptr<SocketQueue> socketQueue,
                                                       std::shared_ptr<DelegateQueue> delegateQueue,
                                                       const QHostAddress &address, quint16 port, QString *error)
{
    std::shared_ptr<StreamListener> listener(new StreamListener(std::move(socketQueue), std::move(delegateQueue)));
    bool ok = false;
    QString failure = QStringLiteral("the socket queue is shut down");
    std::weak_ptr<StreamListener> weak = listener;
    listener->m_queue->sync([&] {
        auto *server = new QTcpServer(listener->m_queue->context());
        if (!server->listen(address, port)) {
            failure = server->errorString();
            delete server;
            return;
        }
        // A strong reference stored in the server would keep the listener's destructor, which
        // deletes the server, from running.
        QObject::connect(server, &QTcpServer::newConnection, server, [weak, server] {
            auto self = weak.lock();
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                if (self)
                    self->accepted(socket);
                else
                    delete socket;
            }
        });
        listener->m_server = server;
        listener->m_port = server->serverPort();
        ok = true;
    });
    if (!ok) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return listener;
}

StreamListener::~StreamListener() { close(); }

void StreamListener::setAcceptHandler(AcceptHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_accept = std::move(handler);
}

void StreamListener::clearHandlers() { setAcceptHandler(nullptr); }

void StreamListener::close()
{
    m_queue->deleteObject(m_server);
}

void StreamListener::accepted(QTcpSocket *socket)
{
    // The socket comes as a child of the server; without a new parent, close() would delete
    // accepted connections along with it.
    socket->setParent(m_queue->context());
    socket->setReadBufferSize(kReadAhead);
    std::shared_ptr<StreamConnection> connection(new StreamConnection(m_queue, m_delegate, socket));
    std::weak_ptr<StreamConnection> weak = connection;
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak] {
        if (auto self = weak.lock())
            self->pump();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [weak] {
        auto self = weak.lock();
        if (!self || self->m_ended)
            return;
        self->m_ended = true;
        // Posted behind the reads already completed, so the owner gets those bytes before the
        // close.
        self->m_delegate->post([weak] {
            if (auto alive = weak.lock())
                alive->deliverClose();
        });
    });
    std::weak_ptr<StreamListener> listener = weak_from_this();
    // The task holds the connection until the handler takes it; if the listener is gone, dropping
    // that reference closes the connection.
    m_delegate->post([listener, connection] {
        auto self = listener.lock();
        if (!self)
            return;
        std::lock_guard lock(self->m_handlerMutex);
        if (self->m_accept)
            self->m_accept(connection);
        else
            connection->disconnect();
    });
}

} // namespace zv
