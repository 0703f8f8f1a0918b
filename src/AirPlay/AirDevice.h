#pragma once
// One accepted control connection of a sender.
//
// The sender speaks RTSP-style requests on it (answers are RTSP/1.0). The connection frames each request
// (AirRequest.h), answers OPTIONS, pairing (RSATools.h), GET /info and a few small requests itself, and
// hands every other request to its session, the DeviceControl, which answers through sendData(). One
// request is handled at a time: the next is taken once the answer of the current one is queued.
//
// Time limits: the first request must arrive within the receiver's first-request time-out; after each
// answer the next request must arrive within 5 s, and every answer must be written within 5 s; otherwise
// the connection ends with a time-out error.
//
// Ending (the peer closed, an error, a time-out, or a failed pairing answered with "Connection: close"):
// the connection leaves the receiver's connectClients, the receiver's delegate is told, then the session,
// then close() runs. Main thread only.
#include "AirPlay/AirData.h"
#include "AirPlay/AirRequest.h"
#include "AirPlay/RSATools.h"
#include "platform/core/Error.h"
#include "platform/net/TcpConnection.h"

#include <QHostAddress>
#include <QSizeF>
#include <QString>

#include <memory>

namespace zv {

class AirDevice;
class DeviceControl;
class JZAirplayManager;

// What the session implements (DeviceControl). Called on the main thread.
class AirDeviceDelegate {
public:
    virtual ~AirDeviceDelegate() = default;
    // A request the connection does not answer itself; the session answers it through sendData().
    virtual void didReceivedData(AirDevice &device, const AirRequest &request, long tag) = 0;
    virtual void didDisconnectWithError(AirDevice &device, const MaybeError &error) = 0;
};

class AirDevice : public std::enable_shared_from_this<AirDevice> {
public:
    // A connection of the receiver (which outlives it or tells it to close first).
    AirDevice(JZAirplayManager &manager, const ReceiverIdentity &identity, RandomSource &random);
    ~AirDevice();
    AirDevice(const AirDevice &) = delete;
    AirDevice &operator=(const AirDevice &) = delete;

    // Names this connection for the whole life of the process; never given to another one.
    const QString &identity() const { return m_identity; }
    // The receiver; null once it has gone.
    JZAirplayManager *manager() const { return m_manager; }
    void forgetManager() { m_manager = nullptr; }
    // Takes the accepted socket and starts reading (the first request within firstRequestTimeout).
    void setSocket(std::unique_ptr<TcpConnection> socket, double firstRequestTimeout);
    TcpConnection *socket() const { return m_socket.get(); }
    // The sender's host (an IPv4 host seen through a dual-stack listener as IPv4), fixed at acceptance.
    const QHostAddress &peerHost() const { return m_peerHost; }
    // The local address the sender reached.
    QHostAddress localAddress() const { return m_local; }

    AirDeviceDelegate *delegate = nullptr; // the session; not owned
    std::shared_ptr<DeviceControl> deviceControl;
    RSATools &rsaTools() { return m_rsaTools; }
    const RSATools &rsaTools() const { return m_rsaTools; }
    QSizeF videoSize;

    // The sender's name and model from its SETUP, as plain text: control and format characters removed,
    // at most kMaxNameLength characters. Null before the sender gave one.
    static constexpr int kMaxNameLength = 64;
    const QString &name() const { return m_name; }
    const QString &model() const { return m_model; }
    void setName(const QString &name) { m_name = plainText(name); }
    void setModel(const QString &model) { m_model = plainText(model); }
    static QString plainText(const QString &text);

    // Queues the answer of the request in hand (on the main queue, after the current handling): the next
    // request is then awaited for 5 s, and the answer must be written within 5 s.
    void sendData(const AirData &data, long tag = 0);
    // The same, then closes the connection once the answer is written (the ending steps follow).
    void sendDataAndClose(const AirData &data);
    // Ends the connection from this side; harmless twice.
    void close();

private:
    void received(const QByteArray &chunk);
    void takeRequests();
    void handle(const AirRequest &request);
    void pairVerify(const AirRequest &request);
    void playNotice(const AirRequest &request);
    void ended(const MaybeError &error);
    AirData::Headers common(const AirRequest &request, const QByteArray &body, const QString &contentType) const;

    JZAirplayManager *m_manager;
    QString m_identity;
    RSATools m_rsaTools;
    std::unique_ptr<TcpConnection> m_socket;
    QHostAddress m_peerHost, m_local;
    RequestFramer m_framer;
    bool m_busy = false;   // a request is in hand and not answered yet
    bool m_closing = false; // the last answer is on its way; no further request is taken
    bool m_closed = false;
    bool m_ended = false;
    bool m_closeScheduled = false;
    QString m_name, m_model;
};

} // namespace zv
