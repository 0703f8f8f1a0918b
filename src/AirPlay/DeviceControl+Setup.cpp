// The stream set-up of a session: SETUP in its header and property-list forms, the keys of the video and
// sound streams, and TEARDOWN and FLUSH.
#include "AirPlay/DeviceControl.h"

#include "AirPlay/JZAirplayManager.h"
#include "AirPlay/SessionAnswers.h"
#include "AirPlay/SessionKeyComponent.h"
#include "platform/net/StreamSockets.h"
#include "platform/net/UdpSocket.h"

#include <QDebug>

#include <cctype>
#include <climits>
#include <cstring>

namespace zv {

namespace A = SessionAnswers;

namespace {

const QByteArray kServerError = "RTSP/1.0 500 Internal Server Error";

// The first 16 bytes of a 64-byte digest.
Key16 first16(const std::uint8_t digest[64])
{
    Key16 key;
    std::memcpy(key.data(), digest, 16);
    return key;
}

Key16 sha512First16(const Key16 &a, const Key32 &b)
{
    std::uint8_t digest[64];
    RSATools::sha512msg(a.data(), a.size(), b.data(), b.size(), digest);
    return first16(digest);
}

// An integer of a property list as an unsigned 16-bit port (0 for anything else).
quint16 portValue(const PlistValue &v)
{
    // The range is checked before the cast, which would turn 70000 into 4464.
    return v.type() == PlistValue::Type::Integer && v.toUInt64() <= 0xFFFF ? quint16(v.toUInt64()) : 0;
}

// A port from "name=value" parts of a "Transport" header split at ";" (names compared exactly).
quint16 transportPort(const QByteArray &transport, const QByteArray &name)
{
    // The first part with the name decides, even when its number is unreadable or too large (then
    // 0). In "a=1;timing_port=6002" the second part gives 6002; a space after the ";" would belong
    // to the name and prevent the match.
    for (const QByteArray &part : transport.split(';')) {
        const qsizetype eq = part.indexOf('=');
        if (eq >= 0 && part.left(eq) == name) {
            bool ok = false;
            const uint port = part.mid(eq + 1).toUInt(&ok);
            return ok && port <= 0xFFFF ? quint16(port) : 0;
        }
    }
    return 0;
}

// The result goes to the sound session factory as its formatParameters. A value not listed gives
// an empty text, on which soundSetup() makes no session.
QByteArray soundFormatParameters(std::uint64_t audioFormat)
{
    switch (audioFormat) {
    case 0x40000: // Apple Lossless
        return "96 352 0 16 40 10 14 2 255 0 0 44100";
    case 0x1000000: // AAC-ELD
        return "96 mode=AAC-eld; constantDuration=480";
    case 0x400000: // AAC main
        return "96 mode=AAC-main; constantDuration=1024";
    default:
        return {};
    }
}

} // namespace

// The sockets come first because the answers quote their ports. The content type is compared
// exactly, so anything but the bare binary property-list type takes the header form.
void DeviceControl::setup(const AirRequest &request)
{
    if (!makeMissingSockets()) {
        answer(A::refused(request.cseq(), kServerError));
        return;
    }
    if (request.header("Content-Type") == "application/x-apple-binary-plist")
        plistSetup(request);
    else
        headerSetup(request);
}

// Makes only what is missing, so a repeated SETUP keeps the sockets it finds. One failure does not
// stop the others from being tried, and a later call tries again for what is still missing. An
// event connection stands in for its listener, here and in the result.
bool DeviceControl::makeMissingSockets()
{
    if (!m_eventListener && !m_eventConnection) {
        m_eventListener = createTCPSocket();
        listenFor(m_eventListener, StreamRole::Event);
    }
    if (!tcp_dataSocket) {
        tcp_dataSocket = createTCPSocket();
        listenFor(tcp_dataSocket, StreamRole::Video);
    }
    if (!tcp_a_dataSocket) {
        tcp_a_dataSocket = createTCPSocket();
        listenFor(tcp_a_dataSocket, StreamRole::Sound);
    }
    if (!udp_dataSocket) {
        udp_dataSocket = createUDPSocket();
        watchDatagrams(udp_dataSocket, true);
    }
    return (m_eventListener || m_eventConnection) && tcp_dataSocket && tcp_a_dataSocket && udp_dataSocket;
}

void DeviceControl::replaceTimingSocket(quint16 port)
{
    retire(udp_timingSocket);
    udp_timingSocket = createUDPSocketWithAddress(m_peerHost, port);
    watchDatagrams(udp_timingSocket, false);
}

// Keeps a control socket already connected to the same port, unless always is set.
// controlSocketChanged() comes last so that it finds the new value in the member; callers then
// test udp_controlSocket for failure.
void DeviceControl::keepOrReplaceControlSocket(quint16 port, bool always)
{
    if (!always && udp_controlSocket && udp_controlSocket->isConnected() && udp_controlSocket->connectedPort() == port)
        return;
    retire(udp_controlSocket);
    udp_controlSocket = createUDPSocketWithAddress(m_peerHost, port);
    watchDatagrams(udp_controlSocket, false);
    controlSocketChanged();
}

void DeviceControl::headerSetup(const AirRequest &request)
{
    const QByteArray transport = request.header("Transport");
    const quint16 timing = transportPort(transport, "timing_port");
    const quint16 control = transportPort(transport, "control_port");
    replaceTimingSocket(timing);
    bool failed = !udp_timingSocket;
    if (transport.contains("RTP/AVP/TCP")) {
        keepOrReplaceControlSocket(control, true);
        failed = failed || !udp_controlSocket;
        answer(failed ? A::refused(request.cseq(), kServerError) : A::headerSetupTcp(request.cseq(), soundTcpPort()));
        return;
    }
    if (control != 0) {
        keepOrReplaceControlSocket(control, false);
        failed = failed || !udp_controlSocket;
    }
    answer(failed ? A::refused(request.cseq(), kServerError)
                  : A::headerSetupUdp(request.cseq(), timingPort(), controlPort(), udpDataPort()));
}

// Serves both steps of a property-list set-up: a body without "streams" sets up the session and
// its timing socket, one with them opens a stream. The keys are read before either, so a body that
// carries both finds m_hasSessionKey set when streamSetup() tests it.
void DeviceControl::plistSetup(const AirRequest &request)
{
    // A body that is no property list is read as one without keys.
    const PlistValue body = plistFromBytes(request.contentData).value_or(PlistValue::dict({}));
    const auto text = [&](const char *key) { return body.value(key).type() == PlistValue::Type::String; };
    if (m_device && text("model"))
        m_device->setModel(body.value("model").toString());
    if (m_device && text("name"))
        m_device->setName(body.value("name").toString());

    const PlistValue &ekey = body.value("ekey"), &eiv = body.value("eiv");
    if (ekey.type() == PlistValue::Type::Data && eiv.type() == PlistValue::Type::Data && m_device) {
        pari_Data &pairing = m_device->rsaTools().pari();
        // At most 16 bytes of "eiv"; a shorter one is filled with zeros.
        pairing.session_eiv.fill(0);
        std::memcpy(pairing.session_eiv.data(), eiv.toData().constData(), std::min<std::size_t>(16, eiv.toData().size()));
        std::optional<Key16> key;
        // Only a 72-byte "ekey" is handed to the key component. With another size or no manager,
        // key stays empty and the SETUP goes on; streamSetup() refuses video and sound as long as
        // no key was ever set.
        if (ekey.toData().size() == 72 && m_manager)
            key = m_manager->keyComponent().sessionKey(ekey.toData(), m_device->rsaTools());
        if (key) {
            pairing.session_key = *key;
            m_hasSessionKey = true;
            if (connectHander)
                connectHander(*this, true);
        } else {
            qInfo().noquote() << "Screen-mirroring receiver: a SETUP from" << m_peerHost.toString() << "carried no usable key";
        }
        if (!m_device)
            return; // the client's handler closed the session
    }

    const PlistValue &streams = body.value("streams");
    if (streams.isNone()) {
        // The session set-up: the timing port from "Transport" when there is one, else from the list.
        quint16 timing = 0;
        const QByteArray transport = request.header("Transport");
        // A "Transport" header wins even when it names no timing port (then 0); the list's
        // "timingPort" is not consulted, and deviceInfo is stored only when the header is absent.
        if (!transport.isNull()) {
            timing = transportPort(transport, "timing_port");
        } else {
            deviceInfo = body;
            timing = portValue(body.value("timingPort"));
        }
        replaceTimingSocket(timing);
        answer(udp_timingSocket ? A::plain(request.cseq()) : A::refused(request.cseq(), kServerError));
        return;
    }
    if (streams.type() != PlistValue::Type::Array || streams.items().isEmpty()) {
        answer(A::emptyStreams(request.cseq()));
        return;
    }
    // One stream is set up per request: entries after the first are not looked at.
    streamSetup(request, streams.items().first(), senderVersion(request));
}

// Type 110 is answered as video and 96 as sound; another type, or one that is no integer (read as
// 0), gets a plain answer and no stream. The keys are derived before the answer is given, so they
// are in place when the sender learns the ports.
void DeviceControl::streamSetup(const AirRequest &request, const PlistValue &stream, double version)
{
    const PlistValue &type = stream.value("type");
    const std::uint64_t kind = type.type() == PlistValue::Type::Integer ? type.toUInt64() : 0;
    if (kind != 110 && kind != 96) {
        answer(A::plain(request.cseq()));
        return;
    }
    // Streams are keyed with the session key: without one the sender did not pair, and gets none.
    if (!m_hasSessionKey || !m_device) {
        answer(A::refused(request.cseq(), "RTSP/1.0 403 Forbidden"));
        return;
    }
    pari_Data &pairing = m_device->rsaTools().pari();
    if (kind == 110) {
        const PlistValue &id = stream.value("streamConnectionID");
        if (id.type() == PlistValue::Type::Integer) {
            // From version 230 on, the session key is first mixed with the pairing's shared
            // secret; 229.9 still uses it bare.
            const Key16 base = version >= 230 ? sha512First16(pairing.session_key, pairing.shared_secret) : pairing.session_key;
            // The id as an unsigned decimal number: a negative one taken modulo 2^64.
            const QByteArray number = QByteArray::number(qulonglong(id.toUInt64()));
            std::uint8_t key[64], iv[64];
            RSATools::sha512msg2(("AirPlayStreamKey" + number).constData(), ("AirPlayStreamIV" + number).constData(),
                                 base.data(), key, iv);
            m_device->rsaTools().g_aes_crt_setkey(first16(key), first16(iv));
            wipe(key, sizeof key);
        }
    } else {
        // Sound has its own threshold and its own secret: a sender at version 250 gets the mixed
        // key for video but the bare session key for sound.
        pairing.audio_key = version >= 280 ? sha512First16(pairing.session_key, pairing.audio_secret) : pairing.session_key;
        pairing.audio_eiv = pairing.session_eiv;
    }
    // Checked again just before the ports are quoted, since connectHander may have run after
    // setup() made the sockets.
    if (!makeMissingSockets()) {
        answer(A::refused(request.cseq(), kServerError));
        return;
    }
    if (kind == 110) {
        answer(A::videoSetup(request.cseq(), eventPort(), dataPort(), timingPort()));
        return;
    }
    // Must come before the answer: it may replace the control socket, whose port the answer
    // quotes. The answer is the same whether or not a sound session could be made.
    soundSetup(stream, version);
    answer(A::soundSetup(request.cseq(), version < 230, udpDataPort(), controlPort(), eventPort(), timingPort()));
}

void DeviceControl::soundSetup(const PlistValue &stream, double version)
{
    Q_UNUSED(version);
    const quint16 control = portValue(stream.value("controlPort"));
    if (control != 0)
        keepOrReplaceControlSocket(control, false);
    const PlistValue &format = stream.value("audioFormat");
    const QByteArray parameters = soundFormatParameters(format.type() == PlistValue::Type::Integer ? format.toUInt64() : 0);

    // The old session goes first, so when no new one can be made the sound stops instead of
    // running on with the old keys and format.
    setSoundSession(nullptr);
    const pari_Data &pairing = m_device->rsaTools().pari();
    std::shared_ptr<SoundSession> session;
    // The session receives a pointer to callbacks and a lambda that holds this, so it must use
    // neither once this DeviceControl is gone.
    if (MirrorStreams::installed().soundSession && !parameters.isEmpty())
        session = MirrorStreams::installed().soundSession(
            {&callbacks, parameters, pairing.audio_key, pairing.audio_eiv,
             [this](const std::uint8_t *bytes, std::size_t length) { sendControl(bytes, length); }});
    if (!session) {
        qInfo().noquote() << "Screen-mirroring receiver: no sound session for the format" << parameters;
        return;
    }
    // control is the sender's port from the request, not the controlPort() of the answer. The
    // session is started before setSoundSession() makes it the current one, and the client's
    // handler hears of it last.
    session->start(control, timingPort(), udpDataPort());
    const SoundSession::Format f = session->format();
    setSoundSession(session);
    a_frame_size = 480;
    a_bits = float(f.bits);
    a_channels = float(f.channels);
    a_samplerate = float(f.sampleRate);
    audioDidConnect = true;
    if (audioConnectHander)
        audioConnectHander(*this, true, 480, f.bits, f.channels, f.sampleRate);
}

// Only a "streams" list whose first entry has type 96 ends something, namely the sound; any other
// TEARDOWN is just answered.
void DeviceControl::teardown(const AirRequest &request)
{
    const PlistValue body = plistFromBytes(request.contentData).value_or(PlistValue());
    const PlistValue &streams = body.value("streams");
    if (streams.type() == PlistValue::Type::Array && !streams.items().isEmpty()) {
        const PlistValue &type = streams.items().first().value("type");
        if (type.type() == PlistValue::Type::Integer && type.toUInt64() == 96) {
            // The flag is cleared and the handler told, with zeros for the format, while the
            // session is still set; it is dropped last.
            audioDidConnect = false;
            if (audioConnectHander)
                audioConnectHander(*this, false, 0, 0, 0, 0);
            setSoundSession(nullptr);
        }
    }
    answer(A::other(request.cseq()));
}

void DeviceControl::flush(const AirRequest &request)
{
    // -1 tells the session that the request named no sequence number.
    int next = -1;
    const QByteArray info = request.header("RTP-Info");
    const qsizetype at = info.indexOf("seq=");
    if (at >= 0) {
        // The decimal number after "seq=", as far as it reads (0 when none).
        qsizetype end = at + 4;
        while (end < info.size() && std::isdigit(static_cast<unsigned char>(info[end])))
            ++end;
        // For "seq=1234;x" at is 0 and end is 8, so next is 1234. At most 12 digits are read,
        // which fit a long long, and the cap turns 999999999999 into 2147483647.
        next = int(std::min<long long>(info.mid(at + 4, std::min<qsizetype>(end - at - 4, 12)).toLongLong(), INT32_MAX));
    }
    if (auto session = soundSession())
        session->flush(next);
    answer(A::flush(request.cseq()));
}

} // namespace zv
