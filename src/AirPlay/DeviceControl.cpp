/*
 * Holds the request side and the lifetime of one sender's mirroring session. A session is built
 * through the factory, which ties it to its control connection; requests then arrive on that
 * connection and are matched by method or path to an answer or a handler. Sound data takes another
 * way: datagram handlers fetch the current sound session under a mutex, while the main thread
 * swaps it. Loss of the connection, an explicit close and destruction all end in the same
 * teardown, whose order matters because stream handlers run on other queues.
 */
#include "AirPlay/DeviceControl.h"

#include "AirPlay/JZAirplayManager.h"
#include "AirPlay/SessionAnswers.h"
#include "platform/net/SocketQueues.h"

#include <QUuid>

#include <cctype>
#include <cstring>

namespace zv {

// Built from the standard pair at the first call and handed out by reference, so an assignment to
// it decides what later callers get.
MirrorStreams &MirrorStreams::installed()
{
    static MirrorStreams streams = standard();
    return streams;
}

MirrorStreams MirrorStreams::standard() { return {DeviceControl::makeSoundSession, DeviceControl::readVideo}; }

DeviceControl::DeviceControl()
{
    // Made with the session because its UDP sockets share this queue and closeSockets() shuts it
    // down without a null test.
    m_audioSocketQueue = std::make_shared<SocketQueue>(
        QStringLiteral("com.caldrith.audioSocket.%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    initCallbacks();
}

DeviceControl::~DeviceControl() { close(); }

std::shared_ptr<DeviceControl> DeviceControl::deviceControlWithDevice(const std::shared_ptr<AirDevice> &device)
{
    std::shared_ptr<DeviceControl> session(new DeviceControl);
    // Can only be set once a shared_ptr owns the session. Accept handlers use it to reach the main
    // thread without keeping the session alive.
    session->m_self = session;
    session->m_device = device;
    session->m_manager = device->manager();
    session->m_peerHost = device->peerHost();
    session->m_listenAddress = session->m_manager ? session->m_manager->options().listenAddress : device->localAddress();
    // A raw pointer, which close() takes back before the session goes.
    device->delegate = session.get();
    device->deviceControl = session;
    return session;
}

void DeviceControl::initCallbacks()
{
    // The callbacks capture nothing, so the session travels through them as this pointer.
    callbacks.cls = this;
    // On the UDP data socket's delegate queue: the client's copy of the PCM.
    callbacks.audio_process = [](void *cls, const std::uint8_t *pcm, int length) {
        auto *session = static_cast<DeviceControl *>(cls);
        session->audioHander(*session, QByteArray(reinterpret_cast<const char *>(pcm), length), 0.0, 1u);
    };
    callbacks.audio_flush = [](void *) {};
    callbacks.audio_set_volume = [](void *, float) {};
    callbacks.audio_set_metadata = [](void *, const void *, int) {};
    callbacks.audio_set_coverart = [](void *, const void *, int) {};
    callbacks.audio_remote_control_id = [](void *, const char *, const char *) {};
    callbacks.audio_set_progress = [](void *, unsigned, unsigned, unsigned) {};
}

// Returns an owning copy, so the caller can go on using the session after the lock is released,
// even if it is swapped meanwhile.
std::shared_ptr<SoundSession> DeviceControl::soundSession() const
{
    std::lock_guard lock(m_soundMutex);
    return raop_rtp;
}

void DeviceControl::setSoundSession(std::shared_ptr<SoundSession> session)
{
    // The old session is stopped outside the lock, so datagram handlers asking for the current one
    // do not wait for stop(). Null just ends the old one.
    std::shared_ptr<SoundSession> old;
    {
        std::lock_guard lock(m_soundMutex);
        old = std::exchange(raop_rtp, std::move(session));
    }
    // A datagram in hand keeps the old session alive until it is done with it.
    if (old)
        old->stop();
}

void DeviceControl::answer(const AirData &data)
{
    if (m_device)
        m_device->sendData(data);
}

void DeviceControl::didReceivedData(AirDevice &device, const AirRequest &request, long tag)
{
    Q_UNUSED(device);
    Q_UNUSED(tag);
    if (!m_device)
        return; // closed: nothing to answer on
    const QByteArray &method = request.method;
    // Paths name the requests of the video-address mode, which come in HTTP's methods; an RTSP request
    // is known by its method whatever its URI says.
    const bool http = method == "GET" || method == "POST" || method == "PUT";
    const QByteArray path = http ? request.path : QByteArray();
    const long long cseq = request.cseq();
    namespace A = SessionAnswers;
    if (method == "SETUP") {
        setup(request);
    } else if (method == "GET_PARAMETER") {
        answer(A::parameter(cseq, request.header("Content-Type"), request.contentData));
    } else if (method == "RECORD") {
        answer(A::record(cseq));
    } else if (path == "/playback-info") {
        answer(A::playbackInfo(cseq));
    } else if (path == "/play") {
        const auto body = plistFromBytes(request.contentData).value_or(PlistValue());
        const PlistValue &location = body.value("Content-Location");
        // Without a string here the previous location stays, and "/setProperty" goes on reporting
        // it.
        if (location.type() == PlistValue::Type::String)
            contentLocation = location.toString();
        answer(A::other(cseq));
    } else if (path == "/photo") {
        if (photoDataHander)
            photoDataHander(*this, request.contentData);
        answer(A::other(cseq));
    } else if (method == "SET_PARAMETER") {
        if (setParamsHander)
            setParamsHander(*this, request.infos());
        answer(A::setParameter(cseq));
    } else if (method == "TEARDOWN") {
        teardown(request);
    } else if (method == "FLUSH") {
        flush(request);
    } else if (path == "/setProperty") {
        answer(A::accessLog(cseq, contentLocation));
    } else if (path == "/getProperty") {
        answer(A::property(cseq));
    } else {
        answer(A::other(cseq)); // ANNOUNCE, "reverse" and everything not named
    }
}

void DeviceControl::didDisconnectWithError(AirDevice &device, const MaybeError &error)
{
    Q_UNUSED(device);
    // close() resets m_device, so this copy keeps the connection alive for the manager calls
    // below. After an earlier close() it is null and only connectHander is called.
    const std::shared_ptr<AirDevice> remembered = m_device;
    close();
    if (remembered && m_manager) {
        m_manager->removeClient(remembered.get());
        if (m_manager->delegate())
            m_manager->delegate()->didDisconnectToClient(*m_manager, remembered, error);
    }
    if (connectHander)
        connectHander(*this, false);
}

void DeviceControl::close()
{
    // The video reader goes first: it decrypts with the connection's key state, and its destruction waits
    // for a payload in hand.
    m_videoReader.reset();
    if (m_device) {
        // Detached before closing, so that closing cannot call back into this session; a delegate
        // set by someone else is left alone.
        if (m_device->delegate == this)
            m_device->delegate = nullptr;
        m_device->close();
        m_device.reset();
    }
    setSoundSession(nullptr);
    if (m_closed)
        return;
    // Set before the sockets close: from here no stream socket is created, and a connection still
    // waiting for the main thread is disconnected. A repeated close(), as from the destructor,
    // stops above.
    m_closed = true;
    closeSockets();
}

double DeviceControl::senderVersion(const AirRequest &request)
{
    QByteArray text = request.header("User-Agent");
    text.replace("AirPlay/", "");
    text = text.trimmed();
    // The leading decimal number, as far as it reads.
    qsizetype end = 0;
    // A sign counts only in first place. "AirPlay/409.16.1" stops at the second dot and gives
    // 409.16; text without a leading number gives 0.
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || (end == 0 && (text[0] == '+' || text[0] == '-'))))
        ++end;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
    }
    bool ok = false;
    const double version = text.left(end).toDouble(&ok);
    return ok ? version : 0.0;
}

std::optional<QByteArray> DeviceControl::modifyAddress(const QByteArray &address, quint16 port)
{
    if (address.size() != 16 && address.size() != 28)
        return std::nullopt;
    QByteArray out = address;
    // High byte first: port 4243 is 0x1093, stored as 0x10, 0x93. Both address forms keep the port
    // at this offset.
    out[2] = char(port >> 8);
    out[3] = char(port & 0xFF);
    return out;
}

} // namespace zv
