/*
 * Serves one sender's control connection: socket bytes go to the framer, each complete request is
 * dispatched by method or path, and answers are written from blocks posted to the main thread.
 * m_busy keeps it to one request at a time; it is set before handling and cleared once the answer
 * is handed to the socket, which then pulls the next request. A shared_ptr must own the object
 * before any traffic, because answers go through weak_from_this and closing through
 * shared_from_this. The end is reported once by ended(), while close() may be called repeatedly.
 */
#include "AirPlay/AirDevice.h"

#include "AirPlay/DeviceControl.h"
#include "AirPlay/JZAirplayManager.h"
#include "AirPlay/ServiceRecords.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HostAddress.h"

#include <QDebug>

namespace zv {

namespace {

// After an answer: how long the next request may take to arrive, and the answer to be written.
constexpr double kRequestTimeout = 5.0;
constexpr double kWriteTimeout = 5.0;
// How long a closed connection still lingers before it lets go of its socket.
constexpr double kLinger = 3.0;

const QString kOctetStream = QStringLiteral("application/octet-stream");
const QString kPublic = QStringLiteral("ANNOUNCE, SETUP, PLAY, DESCRIBE, REDIRECT, RECORD, PAUSE, FLUSH, TEARDOWN, OPTIONS, "
                                       "GET_PARAMETER, SET_PARAMETER, POST, GET");

// The counter lasts as long as the process, so an identity is not reused after its connection
// ends: "sender-1", then "sender-2".
QString nextIdentity()
{
    static quint64 serial = 0;
    return QStringLiteral("sender-%1").arg(++serial);
}

} // namespace

AirDevice::AirDevice(JZAirplayManager &manager, const ReceiverIdentity &identity, RandomSource &random)
    : m_manager(&manager), m_identity(nextIdentity()), m_rsaTools(identity, random)
{
}

AirDevice::~AirDevice() = default;

// Filters sender text for logging, counting the limit in UTF-16 units of what is kept, so dropped
// characters do not use it up.
QString AirDevice::plainText(const QString &text)
{
    if (text.isNull())
        return {};
    QString out;
    for (qsizetype i = 0; i < text.size() && out.size() < kMaxNameLength; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A surrogate pair is kept whole or not at all: with one unit of room left the text
            // ends here, one short of the limit.
            if (out.size() + 2 > kMaxNameLength)
                break;
            out += c;
            out += text.at(++i);
            continue;
        }
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        // Only unpaired surrogates get here, as pairs were taken above.
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            continue;
        default:
            out += c;
        }
    }
    // Trimmed last, so spaces laid bare by the dropped characters go too.
    return out.trimmed();
}

// The callbacks hold a plain this; that works because the object owns the socket and close()
// clears them before the socket is let go.
void AirDevice::setSocket(std::unique_ptr<TcpConnection> socket, double firstRequestTimeout)
{
    m_socket = std::move(socket);
    m_peerHost = normalizedHost(m_socket->peerAddress());
    m_local = normalizedHost(m_socket->localAddress());
    m_socket->onData = [this](const QByteArray &chunk) { received(chunk); };
    m_socket->onClosed = [this](const MaybeError &error) { ended(error); };
    m_socket->setDeadline(firstRequestTimeout);
}

// A chunk may hold part of a request or several. It is fed even while an answer is pending, and
// the surplus waits in the framer.
void AirDevice::received(const QByteArray &chunk)
{
    m_framer.feed(chunk);
    takeRequests();
}

// With two requests in one chunk, the first sets m_busy and stops the loop; sendData calls here
// again after writing its answer, and the second is taken.
void AirDevice::takeRequests()
{
    while (!m_busy && !m_closing && !m_closed) {
        auto request = m_framer.next();
        if (!request) {
            if (m_framer.error() != RequestFramer::Error::None) {
                qWarning().noquote() << "Screen-mirroring receiver: a malformed request from" << m_peerHost.toString() << "-"
                                     << statusForFramingError(m_framer.error());
                // Where the next request would start is unknown now, so m_busy stays set and the
                // connection closes. No request was parsed, hence the CSeq of 0.
                m_busy = true;
                sendDataAndClose(AirData::answer(statusForFramingError(m_framer.error()),
                                                 {{"Server", kAirServer}, {"CSeq", "0"}, {"Content-Length", "0"},
                                                  {"Connection", "close"}}));
            }
            return;
        }
        m_busy = true;
        // The deadline measures waiting for the sender, not the making of the answer; sendData
        // sets it again.
        m_socket->clearDeadline();
        handle(*request);
    }
}

// Content-Length is taken from this body, so the same bytes must be passed on to AirData::answer.
AirData::Headers AirDevice::common(const AirRequest &request, const QByteArray &body, const QString &contentType) const
{
    return {{"Server", kAirServer},
            {"CSeq", QString::number(request.cseq())},
            {"Date", AirData::dateString()},
            {"Content-Length", QString::number(body.size())},
            {"Content-Type", contentType}};
}

// The first matching branch wins. An RTSP method such as RECORD has an empty path here, so it
// skips the path branches and normally ends at the delegate.
void AirDevice::handle(const AirRequest &request)
{
    static const QByteArray ok = "RTSP/1.0 200 OK";
    const QByteArray &method = request.method;
    // Paths name the HTTP-style requests; an RTSP request is known by its method whatever its URI says.
    const bool http = method == "GET" || method == "POST" || method == "PUT";
    const QByteArray path = http ? request.path : QByteArray();
    if (method == "OPTIONS") {
        auto headers = common(request, {}, kOctetStream);
        headers.append({QStringLiteral("Public"), kPublic});
        sendData(AirData::answer(ok, headers));
    } else if (path == "/pair-setup") {
        const QByteArray body = m_rsaTools.pairSetup(request.contentData);
        sendData(AirData::answer(ok, common(request, body, kOctetStream), body));
    } else if (path == "/pair-verify") {
        pairVerify(request);
    } else if (method == "GET" && path == "/info") {
        // Without a receiver or its identity the answer is still 200, with an empty body.
        const JZAirplayManager *receiver = m_manager;
        const QByteArray body = receiver && receiver->identity()
                                    ? infoPlist(receiver->identity()->publicKey, receiver->default_hwaddr(), videoSize)
                                    : QByteArray();
        sendData(AirData::answer(ok, common(request, body, QStringLiteral("application/x-apple-binary-plist")), body));
    } else if (request.uri.startsWith('v')) {
        sendData(AirData::answer(ok, {{"Content-Length", "0"},
                                      {"Date", AirData::dateString()},
                                      {"Server", kAirServer},
                                      {"CSeq", QString::number(request.cseq())}}));
    } else if (path == "/feedback") {
        sendData(AirData::answer(ok, common(request, {}, kOctetStream)));
    } else {
        // The play notice goes out before the delegate sees the request. The delegate then owes an
        // answer through sendData, which is what clears m_busy.
        if (method == "POST" && path == "/play")
            playNotice(request);
        // Without a session the request is dropped unanswered, and no further request is taken.
        if (delegate)
            delegate->didReceivedData(*this, request, 0);
    }
}

// Answer and Verified keep the connection open for further requests; the other outcomes leave the
// switch and share the closing path below.
void AirDevice::pairVerify(const AirRequest &request)
{
    using Outcome = RSATools::Verify::Outcome;
    const auto result = m_rsaTools.pairVerify(request.contentData);
    switch (result.outcome) {
    case Outcome::Answer:
        sendData(AirData::answer("RTSP/1.0 200 OK", common(request, result.body, kOctetStream), result.body));
        return;
    case Outcome::Verified:
        sendData(AirData::answer("RTSP/1.0 200 OK", common(request, {}, kOctetStream)));
        return;
    case Outcome::Rejected:
    case Outcome::Malformed:
    case Outcome::Failed:
        break;
    }
    // A pairing that failed ends the connection; its answer says so instead of reporting success.
    const QByteArray status = result.outcome == Outcome::Rejected    ? "RTSP/1.0 470 Connection Authorization Required"
                              : result.outcome == Outcome::Malformed ? "RTSP/1.0 400 Bad Request"
                                                                     : "RTSP/1.0 500 Internal Server Error";
    logFailure("pair-verify", int(result.outcome), QStringLiteral("%1 from %2").arg(QString::fromLatin1(status), m_peerHost.toString()));
    auto headers = common(request, {}, kOctetStream);
    headers.append({QStringLiteral("Connection"), QStringLiteral("close")});
    sendDataAndClose(AirData::answer(status, headers));
}

void AirDevice::playNotice(const AirRequest &request)
{
    const QString location = QString::fromUtf8(request.infos().value("Content-Location"));
    // The value comes from the sender: it is logged as plain, bounded text and never opened here.
    qInfo().noquote() << QStringLiteral("接收到的play的infos%1").arg(plainText(location));
    // Fewer than five characters are not announced: "http" is skipped. The text posted is the
    // sender's own, not the filtered form that was logged.
    if (location.size() >= 5)
        NotificationCenter::defaultCenter().post(QStringLiteral("kUserNotiPlay"), {{QStringLiteral("url"), location}});
}

// The posted block holds only a weak pointer, so an answer that comes after the connection has
// closed or gone is dropped.
void AirDevice::sendData(const AirData &data, long tag)
{
    Q_UNUSED(tag);
    std::weak_ptr<AirDevice> weak = weak_from_this();
    Dispatch::main([weak, data] {
        auto self = weak.lock();
        if (!self || self->m_closed || !self->m_socket)
            return;
        // Set before takeRequests, which clears it again if a buffered request is ready; the other
        // way round, the timer would run during that request's handling.
        self->m_socket->setDeadline(kRequestTimeout);
        self->m_socket->write(data.data, kWriteTimeout);
        self->m_busy = false;
        self->takeRequests();
    });
}

void AirDevice::sendDataAndClose(const AirData &data)
{
    // Set at once rather than in the block, so no further request is taken while the final answer
    // waits its turn.
    m_closing = true;
    std::weak_ptr<AirDevice> weak = weak_from_this();
    Dispatch::main([weak, data] {
        auto self = weak.lock();
        if (!self || self->m_closed || !self->m_socket)
            return;
        self->m_socket->clearDeadline();
        self->m_socket->write(data.data, kWriteTimeout);
        self->m_socket->closeAfterWriting();
    });
}

void AirDevice::ended(const MaybeError &error)
{
    if (m_ended)
        return;
    m_ended = true;
    // Keeps the object alive through the callbacks below, since removeClient may release another
    // reference to it.
    auto self = shared_from_this();
    if (m_manager) {
        m_manager->removeClient(this);
        if (m_manager->delegate())
            m_manager->delegate()->didDisconnectToClient(*m_manager, self, error);
    }
    if (delegate)
        delegate->didDisconnectWithError(*this, error);
    close();
}

// Marks the connection closed at once but keeps object and socket for kLinger seconds through the
// captured pointer. ended() runs inside the socket's own callback, so destroying the socket right
// here would pull it from under its caller.
void AirDevice::close()
{
    if (!m_closeScheduled) {
        m_closeScheduled = true;
        Dispatch::after(kLinger, [self = shared_from_this()] {
            // Covers a close() that did not come through ended(), where the client has not been
            // removed yet.
            if (self->m_manager)
                self->m_manager->removeClient(self.get());
            self->m_socket.reset();
        });
    }
    m_closed = true;
    if (m_socket) {
        // Cleared before disconnecting, so closing from this side does not come back through
        // ended() and notify the delegates.
        m_socket->onData = nullptr;
        m_socket->onClosed = nullptr;
        m_socket->disconnect();
    }
}

} // namespace zv
