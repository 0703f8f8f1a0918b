#pragma once
// TCP listeners and their accepted connections off the main thread: a mirroring session's event, video
// and sound stream sockets.
//
// Each listener does its I/O on a SocketQueue and reports on a DelegateQueue (both given to it); an
// accepted connection keeps the listener's two queues. Reads are asked for one at a time, in the manner
// of a socket that completes reads of a given length: readExactly(n) completes once n bytes have arrived,
// readAvailable() with whatever is there (at least one byte). Until a read is asked for, the socket reads
// at most a bounded amount ahead, so a peer that sends faster than its reader consumes is held back by
// TCP itself.
//
// Handlers run on the delegate queue, one at a time. clearHandlers() (any thread, also from inside a
// handler) returns only when no handler of the object runs any more, and none runs after it. Methods may
// be called from any thread; the objects may be released on any thread once the owning session has shut
// its queues down (SocketQueues.h).
#include "platform/net/SocketQueues.h"

#include <QByteArray>
#include <QHostAddress>

#include <functional>
#include <memory>
#include <mutex>

class QTcpSocket;

namespace zv {

class StreamConnection : public std::enable_shared_from_this<StreamConnection> {
public:
    // The bytes are the handler's to change in place (a reader decrypts them where they lie).
    using ReadHandler = std::function<void(QByteArray &bytes, long tag)>;
    using CloseHandler = std::function<void()>;

    ~StreamConnection();
    QHostAddress peerAddress() const { return m_peer; }
    quint16 peerPort() const { return m_peerPort; }
    quint16 localPort() const { return m_localPort; }
    const std::shared_ptr<DelegateQueue> &delegateQueue() const { return m_delegate; }

    void setHandlers(ReadHandler didRead, CloseHandler didClose);
    void clearHandlers();
    // A read of exactly length bytes (the caller bounds the length); the handler gets them with the tag.
    // With spare, the bytes come with room for that many more behind them, so that the handler can grow
    // them (by a zeroed tail a decoder reads ahead into, say) without a copy.
    void readExactly(qint64 length, long tag, qint64 spare = 0);
    // A read of whatever has arrived (at most a bounded chunk).
    void readAvailable(long tag);
    // Closes the connection; the close handler is not called for it.
    void disconnect();

private:
    friend class StreamListener;
    struct Read {
        qint64 length; // 0: whatever has arrived
        long tag;
        qint64 spare = 0;
    };
    StreamConnection(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegate, QTcpSocket *socket);
    void queueRead(Read read);
    void pump();             // on the socket queue
    void deliver(QByteArray &bytes, long tag);
    void deliverClose();

    std::shared_ptr<SocketQueue> m_queue;
    std::shared_ptr<DelegateQueue> m_delegate;
    QTcpSocket *m_socket;    // lives on m_queue; touched only there; deleted by the queue or by disconnect
    QHostAddress m_peer;
    quint16 m_peerPort = 0, m_localPort = 0;
    // Socket-queue state.
    QList<Read> m_reads;
    QByteArray m_partial;
    bool m_ended = false;
    // Handlers.
    std::recursive_mutex m_handlerMutex;
    ReadHandler m_didRead;
    CloseHandler m_didClose;
};

class StreamListener : public std::enable_shared_from_this<StreamListener> {
public:
    using AcceptHandler = std::function<void(std::shared_ptr<StreamConnection>)>;

    // Listens on the address and port (0: any free one); nullptr with *error set when it cannot.
    static std::shared_ptr<StreamListener> listen(std::shared_ptr<SocketQueue> socketQueue,
                                                  std::shared_ptr<DelegateQueue> delegateQueue,
                                                  const QHostAddress &address, quint16 port, QString *error);
    ~StreamListener();

    quint16 localPort() const { return m_port; }
    const std::shared_ptr<SocketQueue> &socketQueue() const { return m_queue; }
    const std::shared_ptr<DelegateQueue> &delegateQueue() const { return m_delegate; }
    // Every accepted connection, on the delegate queue, with no handlers set and no read queued yet.
    void setAcceptHandler(AcceptHandler handler);
    void clearHandlers();
    // Stops listening; connections already accepted stay open.
    void close();

private:
    StreamListener(std::shared_ptr<SocketQueue> socketQueue, std::shared_ptr<DelegateQueue> delegateQueue);
    void accepted(QTcpSocket *socket); // on the socket queue

    std::shared_ptr<SocketQueue> m_queue;
    std::shared_ptr<DelegateQueue> m_delegate;
    QObject *m_server = nullptr; // the QTcpServer, on m_queue
    quint16 m_port = 0;
    std::recursive_mutex m_handlerMutex;
    AcceptHandler m_accept;
};

} // namespace zv
