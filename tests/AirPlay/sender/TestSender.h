#pragma once
// A mirroring sender for tests, written from the protocol alone: it speaks the control requests, pairs with
// keys of its own, wraps the session key in a ZVK1 "ekey" and sends the property-list SETUPs. Its
// cryptography and property lists use OpenSSL and libplist directly, not the receiver's code, so that what
// it computes is an independent check of the receiver.
//
// It talks to 127.0.0.1 over blocking sockets. While it waits for an answer it keeps the calling thread's
// Qt event loop turning (pump), so a test can drive a receiver that runs on the same thread.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zv::test {

using Bytes = std::vector<std::uint8_t>;
using K16 = std::array<std::uint8_t, 16>;
using K32 = std::array<std::uint8_t, 32>;

QByteArray fromHex(const char *hex);
template <std::size_t N> std::array<std::uint8_t, N> keyFromHex(const char *hex)
{
    const QByteArray b = fromHex(hex);
    std::array<std::uint8_t, N> k{};
    std::copy(b.begin(), b.begin() + std::min<qsizetype>(b.size(), qsizetype(N)), k.begin());
    return k;
}
template <std::size_t N> QByteArray bytes(const std::array<std::uint8_t, N> &k)
{
    return QByteArray(reinterpret_cast<const char *>(k.data()), qsizetype(N));
}

// Test keys from RFC 8032 (Ed25519 tests 1 and 2) and RFC 7748 (Alice and Bob of 6.1).
namespace keys {
inline const char *kSenderEdSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline const char *kSenderEdPublic = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
inline const char *kSenderX25519Secret = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
inline const char *kSenderX25519Public = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
inline const char *kReceiverEdSeed = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
inline const char *kReceiverEdPublic = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
inline const char *kReceiverX25519Secret = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
inline const char *kReceiverX25519Public = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
inline const char *kSharedSecret = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
} // namespace keys

// The sender's side of the cryptography.
namespace crypto {
QByteArray sha512(const QByteArray &data);
QByteArray ed25519Sign(const K32 &seed, const QByteArray &message);
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
QByteArray ed25519Public(const K32 &seed);
QByteArray x25519Public(const K32 &secret);
QByteArray x25519Shared(const K32 &secret, const QByteArray &peerPublic);
// AES-128-CTR from a counter block, over data (one continuous keystream per call).
QByteArray aesCtr(const QByteArray &key, const QByteArray &counter, const QByteArray &data);
QByteArray aesGcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad, const QByteArray &plain,
                      QByteArray &tag);
} // namespace crypto

// Keys of a session as the sender derives them (SHA-512 first 16 bytes, "||" concatenation).
struct StreamKeys {
    QByteArray key, iv;
};
StreamKeys videoStreamKeys(const QByteArray &sessionKey, const QByteArray &sharedSecret, std::int64_t streamConnectionID,
                           double senderVersion);
QByteArray soundKey(const QByteArray &sessionKey, const QByteArray &sharedSecret, double senderVersion);
// The ZVK1 ekey for a session key on a connection whose pair-verify gave sharedSecret.
QByteArray zvk1Ekey(const QByteArray &sessionKey, const QByteArray &sharedSecret, const QByteArray &nonce12);

// Property lists, built and read with libplist.
namespace plist {
struct Node; // a small tree
using Entries = QList<QPair<QString, Node>>;
struct Node {
    enum class Type { Dict, Array, String, Data, Integer, Real, Bool } type = Type::Dict;
    Entries entries;
    QList<Node> items;
    QString string;
    QByteArray data;
    std::int64_t integer = 0;
    double real = 0;
    bool boolean = false;
};
Node dict(Entries entries);
Node array(QList<Node> items);
Node str(const QString &s);
Node data(const QByteArray &d);
Node integer(std::int64_t i);
QByteArray toBinary(const Node &node);
// The list read back, in a text form that shows every key, type and value in order, e.g.
// {a=int:1, b=[str:x, real:12]} (keys of a dictionary sorted).
QString describe(const QByteArray &binaryOrXml);
} // namespace plist

struct Response {
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray raw;
    QByteArray header(const QByteArray &name) const;
};

class TestSender {
public:
    TestSender();
    ~TestSender();
    TestSender(const TestSender &) = delete;
    TestSender &operator=(const TestSender &) = delete;

    // What turns while the sender waits; by default the Qt event loop of the calling thread.
    std::function<void()> pump;

    bool connectTo(quint16 port, const char *host = "127.0.0.1", const char *fromHost = nullptr);
    void disconnect();
    bool isConnected() const { return m_fd >= 0; }
    bool sendRaw(const QByteArray &bytes);
    // The next answer, framed by its Content-Length; nothing when none came within the time.
    std::optional<Response> readResponse(double timeoutSeconds = 5.0);
    // Whether the peer closed the connection within the time (what was read meanwhile is dropped).
    bool waitForClose(double timeoutSeconds = 5.0);
    // A request with a "CSeq" counting from 1 and "Content-Length" when there is a body; its answer.
    std::optional<Response> request(const QByteArray &method, const QByteArray &uri,
                                    const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {});

    // Pairing with this sender's keys (the fixed test keys unless changed before).
    K32 edSeed, x25519Secret;
    std::optional<Response> pairSetup();
    // Message 1 of pair-verify; the receiver's X25519 key, the shared secret and the decrypted signature
    // (checked against the receiver's Ed25519 key) are kept.
    std::optional<Response> pairVerify1();
    // Message 2, signed with this sender's key (or a broken signature), encrypted with the keystream of
    // message 1 continued.
    std::optional<Response> pairVerify2(bool breakSignature = false);
    QByteArray receiverEdPublic;      // from pair-setup
    QByteArray receiverX25519Public;  // from message 1
    QByteArray sharedSecret;          // X25519 of the exchange
    bool receiverSignatureValid = false;

    // The session SETUP (no "streams") with a ZVK1 ekey for the session key, and the stream SETUPs.
    QByteArray userAgent = "AirPlay/320.20";
    std::optional<Response> setupSession(const QByteArray &sessionKey, const QByteArray &eiv, const QString &name,
                                         const QString &model, const QByteArray &ekey = {});
    std::optional<Response> setupVideo(std::int64_t streamConnectionID);
    std::optional<Response> setupSound(std::int64_t audioFormat, quint16 controlPort);
    // UDP ports of this sender (for timing and control), bound on 127.0.0.1 while the sender lives.
    quint16 timingPort() const { return m_timingPort; }
    quint16 controlUdpPort() const { return m_controlPort; }
    int controlFd() const { return m_controlFd; }
    // The version userAgent states ("AirPlay/320.20" is 320.2).
    double version() const { return userAgent.mid(userAgent.indexOf('/') + 1).toDouble(); }

    QByteArray uri = "rtsp://127.0.0.1/1234"; // names no request word

private:
    std::optional<Response> setup(const QByteArray &body);
    bool waitReadable(double timeoutSeconds);

    int m_fd = -1;
    int m_cseq = 0;
    QByteArray m_pending;
    QByteArray m_verifyKey, m_verifyCounter;
    int m_timingFd = -1, m_controlFd = -1;
    quint16 m_timingPort = 0, m_controlPort = 0;
};

// A connection to host:port, or -1 (from fromHost when given: 127.0.0.2 is another host on loopback).
int connectTcp(const char *host, quint16 port, const char *fromHost = nullptr);

} // namespace zv::test
