/*
 * Plays the sending side of the protocol against a receiver: it pairs, sends SETUP requests over
 * one TCP connection and derives the keys for the media streams. Calls build on each other through
 * members: pairSetup() stores the receiver's signing key, pairVerify1() checks it and leaves the
 * shared secret and keystream, pairVerify2() continues that keystream, and setupSession() wraps
 * the session key with the shared secret. Requests pass through request(), which sends the bytes
 * and waits in readResponse(). While it waits, the pump hook runs, so event-driven code on the
 * same thread can make progress.
 */
#include "AirPlay/sender/TestSender.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>

#include <openssl/evp.h>
#include <plist/plist.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zv::test {

QByteArray fromHex(const char *hex) { return QByteArray::fromHex(hex); }

// --- cryptography, on OpenSSL directly ---

namespace crypto {

namespace {
// The pointer is borrowed from the byte array, so the array must outlive the call that uses it.
const unsigned char *u(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// Takes ownership of the key and frees it, so callers can pass a freshly made one straight in. The
// public half is exported even when the key was made from private bytes, because OpenSSL computes
// it then. A failed export gives an empty array.
QByteArray rawKey(EVP_PKEY *key, bool isPrivate)
{
    QByteArray out(32, 0);
    size_t n = 32;
    const int ok = isPrivate ? 0 : EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &n);
    EVP_PKEY_free(key);
    return ok == 1 ? out : QByteArray();
}
} // namespace

QByteArray sha512(const QByteArray &data)
{
    QByteArray out(64, 0);
    unsigned n = 0;
    EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &n, EVP_sha512(), nullptr);
    return out;
}

QByteArray ed25519Public(const K32 &seed)
{
    return rawKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), 32), false);
}

// The digest argument stays null because Ed25519 does its own hashing, and the message must go in
// as a whole with the one-shot EVP_DigestSign.
QByteArray ed25519Sign(const K32 &seed, const QByteArray &message)
{
    EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), 32);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    QByteArray sig(64, 0);
    size_t n = 64;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &n, u(message), size_t(message.size()));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return sig;
}

bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // Wrong sizes, including an empty key, count as a failed check, so the fixed lengths 32 and 64
    // passed below hold.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u(publicKey), 32);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, u(signature), 64, u(message), size_t(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

QByteArray x25519Public(const K32 &secret)
{
    return rawKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), 32), false);
}

// Returns the 32-byte shared secret, or an empty array on failure. A peer key that is not 32 bytes
// long makes `peer` null, which ends the chain below before it is used; freeing a null key is
// harmless.
QByteArray x25519Shared(const K32 &secret, const QByteArray &peerPublic)
{
    EVP_PKEY *own = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), 32);
    EVP_PKEY *peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u(peerPublic), size_t(peerPublic.size()));
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(own, nullptr);
    QByteArray out(32, 0);
    size_t n = 32;
    const bool ok = peer && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
                    EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char *>(out.data()), &n) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    EVP_PKEY_free(own);
    return ok ? out : QByteArray();
}

// Every call starts again at the given counter block, so two calls with the same key and counter
// use the same keystream. A caller that wants to go on further along the stream has to put filler
// bytes in front, as pairVerify2() does. In CTR mode encrypting and decrypting are the same
// operation, and the output is as long as the input.
QByteArray aesCtr(const QByteArray &key, const QByteArray &counter, const QByteArray &data)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size(), 0);
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, u(key), u(counter));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, u(data), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

QByteArray aesGcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad, const QByteArray &plain,
                      QByteArray &tag)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(plain.size(), 0);
    int n = 0;
    tag = QByteArray(16, 0);
    // The order matters: the cipher is chosen first, then the nonce length is set, and only then
    // do key and nonce go in, since the nonce is read with the length in force at that moment.
    EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, u(key), u(nonce));
    // A null output buffer marks these bytes as additional data: they are covered by the tag but
    // produce no ciphertext.
    EVP_EncryptUpdate(ctx, nullptr, &n, u(aad), int(aad.size()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, u(plain), int(plain.size()));
    // GCM leaves no last block to write, but this step completes the tag, so it has to come before
    // the tag is fetched.
    EVP_EncryptFinal_ex(ctx, nullptr, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

} // namespace crypto

StreamKeys videoStreamKeys(const QByteArray &sessionKey, const QByteArray &sharedSecret, std::int64_t streamConnectionID,
                           double senderVersion)
{
    // From version 230 on the base is the first 16 bytes of SHA-512 over session key and shared
    // secret; below that it is the session key itself. soundKey() makes the same switch at 280, so
    // a sender of version 250 uses a hashed base for video but the plain session key for sound.
    const QByteArray base = senderVersion >= 230 ? crypto::sha512(sessionKey + sharedSecret).left(16) : sessionKey;
    // The ID goes into the hash as unsigned decimal text, so a negative one wraps: -1 becomes
    // 18446744073709551615.
    const QByteArray id = QByteArray::number(static_cast<unsigned long long>(streamConnectionID));
    return {crypto::sha512("AirPlayStreamKey" + id + base).left(16), crypto::sha512("AirPlayStreamIV" + id + base).left(16)};
}

QByteArray soundKey(const QByteArray &sessionKey, const QByteArray &sharedSecret, double senderVersion)
{
    return senderVersion >= 280 ? crypto::sha512(sessionKey + sharedSecret).left(16) : sessionKey;
}

// Wraps the session key with AES-GCM under a key made from the shared secret, so the pair-verify
// exchange must have produced that secret first. The result is the 4-byte mark, the nonce, the
// sealed key, the 16-byte tag and 24 zero bytes: 4 + 12 + 16 + 16 + 24 = 72 bytes for a 16-byte
// session key. The mark is also the additional data, so changing it breaks the tag.
QByteArray zvk1Ekey(const QByteArray &sessionKey, const QByteArray &sharedSecret, const QByteArray &nonce12)
{
    const QByteArray wrapping = crypto::sha512("ZorvaneSessionKey" + sharedSecret).left(16);
    QByteArray tag;
    const QByteArray sealed = crypto::aesGcmSeal(wrapping, nonce12, "ZVK1", sessionKey, tag);
    return "ZVK1" + nonce12 + sealed + tag + QByteArray(24, '\0');
}

// --- property lists, on libplist directly ---

namespace plist {

Node dict(Entries entries)
{
    Node n;
    n.type = Node::Type::Dict;
    n.entries = std::move(entries);
    return n;
}
Node array(QList<Node> items)
{
    Node n;
    n.type = Node::Type::Array;
    n.items = std::move(items);
    return n;
}
Node str(const QString &s)
{
    Node n;
    n.type = Node::Type::String;
    n.string = s;
    return n;
}
Node data(const QByteArray &d)
{
    Node n;
    n.type = Node::Type::Data;
    n.data = d;
    return n;
}
Node integer(std::int64_t i)
{
    Node n;
    n.type = Node::Type::Integer;
    n.integer = i;
    return n;
}

namespace {
// Turns the tree into libplist nodes by recursion. Each child is handed over to its dictionary or
// array, so freeing the root frees the whole tree.
plist_t build(const Node &n)
{
    switch (n.type) {
    case Node::Type::Dict: {
        plist_t d = plist_new_dict();
        for (const auto &e : n.entries)
            plist_dict_set_item(d, e.first.toUtf8().constData(), build(e.second));
        return d;
    }
    case Node::Type::Array: {
        plist_t a = plist_new_array();
        for (const auto &i : n.items)
            plist_array_append_item(a, build(i));
        return a;
    }
    case Node::Type::String:
        return plist_new_string(n.string.toUtf8().constData());
    case Node::Type::Data:
        return plist_new_data(n.data.constData(), uint64_t(n.data.size()));
    case Node::Type::Integer:
        // Integers are stored as unsigned 64-bit values, so -1 is written as 2^64 - 1; text()
        // prints them unsigned as well.
        return plist_new_uint(uint64_t(n.integer));
    case Node::Type::Real:
        return plist_new_real(n.real);
    case Node::Type::Bool:
        return plist_new_bool(n.boolean);
    }
    return nullptr;
}

// Renders a node as one line of text with a type prefix, so that values of different types do not
// look alike: a dictionary with the number 1 and the string x gives {a=int:1, b=str:x}. The node
// stays owned by its tree.
QString text(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QList<QPair<QString, QString>> parts;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // The iterator signals the end with a null value. The values belong to the dictionary,
            // while each key is a copy that has to be freed here.
            if (!value)
                break;
            parts.append({QString::fromUtf8(key), text(value)});
            free(key);
        }
        free(it);
        // Sorting by key makes the text independent of the order in which the entries were stored,
        // so two descriptions can be compared as strings.
        std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList joined;
        for (const auto &p : parts)
            joined << p.first + "=" + p.second;
        return "{" + joined.join(", ") + "}";
    }
    case PLIST_ARRAY: {
        QStringList parts;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            parts << text(plist_array_get_item(node, i));
        return "[" + parts.join(", ") + "]";
    }
    case PLIST_STRING: {
        char *s = nullptr;
        plist_get_string_val(node, &s);
        const QString out = "str:" + QString::fromUtf8(s);
        free(s);
        return out;
    }
    case PLIST_DATA: {
        char *d = nullptr;
        uint64_t n = 0;
        plist_get_data_val(node, &d, &n);
        const QString out = "data:" + QString::fromLatin1(QByteArray(d, qsizetype(n)).toHex());
        free(d);
        return out;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return "int:" + QString::number(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return "real:" + QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return v ? "true" : "false";
    }
    case PLIST_DATE:
        return "date";
    default:
        return "?";
    }
}
} // namespace

// The bytes are copied out before libplist's buffer is released; that buffer and the node tree are
// freed separately.
QByteArray toBinary(const Node &node)
{
    plist_t root = build(node);
    char *out = nullptr;
    uint32_t n = 0;
    plist_to_bin(root, &out, &n);
    QByteArray bytes(out, qsizetype(n));
    plist_to_bin_free(out);
    plist_free(root);
    return bytes;
}

// Tells the form by its start: "bplist" means binary, other non-empty input is tried as XML. Empty
// input and input that does not parse both leave the root null and give "(none)".
QString describe(const QByteArray &bytes)
{
    plist_t root = nullptr;
    if (bytes.startsWith("bplist"))
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    else if (!bytes.isEmpty())
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return QStringLiteral("(none)");
    const QString out = text(root);
    plist_free(root);
    return out;
}

} // namespace plist

// --- the connection ---

QByteArray Response::header(const QByteArray &name) const
{
    // Searches from the back, so the last of several headers with the same name wins. Names
    // compare without regard to case, and a missing header gives an empty value.
    for (auto it = headers.crbegin(); it != headers.crend(); ++it) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0)
            return it->second;
    }
    return {};
}

// Returns a connected socket that the caller must close, or -1 after closing it here on failure.
int connectTcp(const char *host, quint16 port, const char *fromHost)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Binding picks the local address the receiver will see. The port stays 0, so the system
    // chooses a free one.
    if (fromHost) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, fromHost, &from.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, host, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    // Without TCP_NODELAY small writes could be held back and merged, which would blur the timing
    // and the splitting of what is sent.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

namespace {
// Binds to port 0 so that the system picks a free port, then reads the chosen one back with
// getsockname(). The caller owns the socket.
int udpOnLoopback(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    port = ntohs(a.sin_port);
    return fd;
}
} // namespace

TestSender::TestSender()
{
    edSeed = keyFromHex<32>(keys::kSenderEdSeed);
    x25519Secret = keyFromHex<32>(keys::kSenderX25519Secret);
    // Qt events are processed only on the application's own thread, for at most about 5 ms a turn.
    // On another thread, or without an application object, the default pump does nothing.
    pump = [] {
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // Both sockets are opened before any connection and stay open across reconnects, so their port
    // numbers remain valid for SETUP requests; the destructor closes them.
    m_timingFd = udpOnLoopback(m_timingPort);
    m_controlFd = udpOnLoopback(m_controlPort);
}

TestSender::~TestSender()
{
    disconnect();
    ::close(m_timingFd);
    ::close(m_controlFd);
}

bool TestSender::connectTo(quint16 port, const char *host, const char *fromHost)
{
    // Drops the old connection together with its unread bytes, so a late answer from it cannot be
    // taken for one on the new connection.
    disconnect();
    m_fd = connectTcp(host, port, fromHost);
    return m_fd >= 0;
}

void TestSender::disconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

bool TestSender::sendRaw(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // send() may take only part of the data: if 600 of 1000 bytes are accepted, the next turn
        // starts at byte 600. MSG_NOSIGNAL turns a write to a closed connection into an error
        // return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return m_fd >= 0;
}

// Alternates the pump with polls of 2 ms, so neither the event loop nor the socket waits long for
// the other. True can also mean that the peer hung up or the socket failed; the recv() that
// follows tells which. A timeout of zero or less returns false without polling.
bool TestSender::waitReadable(double timeoutSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pump)
            pump();
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 2) > 0)
            return true;
    }
    return false;
}

// Collects bytes in m_pending until a whole response is there, and parses again from the start
// after each read. Bytes beyond the response stay for the next call. A timeout, a closed
// connection or a read error gives no value.
std::optional<Response> TestSender::readResponse(double timeoutSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const qsizetype headEnd = m_pending.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            Response r;
            const QByteArray head = m_pending.left(headEnd);
            // Splitting at the line feed leaves a carriage return at the end of each line, which
            // trimmed() takes off.
            const QList<QByteArray> lines = head.split('\n');
            r.statusLine = lines.value(0).trimmed();
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(": ");
                if (colon > 0)
                    r.headers.append({line.left(colon), line.mid(colon + 2)});
            }
            // Without a Content-Length the conversion gives 0, so the response ends at the blank
            // line. The 4 below is that blank line's separator: with headEnd 40 and length 10, 54
            // bytes must have arrived.
            const qsizetype length = r.header("Content-Length").toLongLong();
            if (m_pending.size() >= headEnd + 4 + length) {
                r.body = m_pending.mid(headEnd + 4, length);
                r.raw = m_pending.left(headEnd + 4 + length);
                m_pending.remove(0, r.raw.size());
                return r;
            }
        }
        // Only the time left of the whole budget is passed on, so a response that trickles in
        // cannot extend the wait.
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (m_fd < 0 || left <= 0 || !waitReadable(left))
            return std::nullopt;
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        m_pending.append(buffer, n);
    }
}

// Reads and throws away whatever still arrives until the peer closes; an orderly end and a reset
// both count. Without an open connection it returns false at once. The sender's own socket stays
// open, so disconnect() is still needed.
bool TestSender::waitForClose(double timeoutSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (m_fd >= 0) {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !waitReadable(left))
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
    }
    return false;
}

// Sends one request and blocks for its response. The CSeq number goes up with each call and
// carries on across reconnects. The response's own CSeq is not compared, so requests have to be
// made one after another. No value means that sending failed or no whole response came.
std::optional<Response> TestSender::request(const QByteArray &method, const QByteArray &target,
                                            const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QByteArray bytes = method + " " + target + " RTSP/1.0\r\n";
    bytes += "CSeq: " + QByteArray::number(++m_cseq) + "\r\n";
    for (const auto &h : headers)
        bytes += h.first + ": " + h.second + "\r\n";
    if (!body.isEmpty())
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "\r\n" + body;
    if (!sendRaw(bytes))
        return std::nullopt;
    return readResponse();
}

// --- pairing ---

std::optional<Response> TestSender::pairSetup()
{
    auto r = request("POST", "/pair-setup", {{"Content-Type", "application/octet-stream"}}, crypto::ed25519Public(edSeed));
    // The key is kept only if the body has the size of an Ed25519 public key. pairVerify1() needs
    // it to check the receiver's signature.
    if (r && r->body.size() == 32)
        receiverEdPublic = r->body;
    return r;
}

// Sends 4 lead bytes and both public keys, 68 bytes in all, and expects 96 back: the receiver's
// 32-byte X25519 key and its encrypted 64-byte signature. With any other size the response is
// returned as it is and the stored keys and the signature result keep their earlier values.
std::optional<Response> TestSender::pairVerify1()
{
    const QByteArray ownX = crypto::x25519Public(x25519Secret);
    auto r = request("POST", "/pair-verify", {{"Content-Type", "application/octet-stream"}},
                     QByteArray("\x01\x00\x00\x00", 4) + ownX + crypto::ed25519Public(edSeed));
    if (!r || r->body.size() != 96)
        return r;
    receiverX25519Public = r->body.left(32);
    sharedSecret = crypto::x25519Shared(x25519Secret, receiverX25519Public);
    m_verifyKey = crypto::sha512("Pair-Verify-AES-Key" + sharedSecret).left(16);
    m_verifyCounter = crypto::sha512("Pair-Verify-AES-IV" + sharedSecret).left(16);
    const QByteArray signature = crypto::aesCtr(m_verifyKey, m_verifyCounter, r->body.mid(32));
    // The receiver signs its own key followed by the sender's; pairVerify2() signs the same two
    // keys in the opposite order.
    receiverSignatureValid = crypto::ed25519Verify(receiverEdPublic, receiverX25519Public + ownX, signature);
    return r;
}

// Needs the receiver's key and the keystream that pairVerify1() stored. With breakSignature one
// bit of byte 10 is flipped before encryption, so the message keeps its size and form but the
// signature in it no longer verifies.
std::optional<Response> TestSender::pairVerify2(bool breakSignature)
{
    QByteArray signature = crypto::ed25519Sign(edSeed, crypto::x25519Public(x25519Secret) + receiverX25519Public);
    if (breakSignature)
        signature[10] = char(signature[10] ^ 0x40);
    // The keystream goes on after the 64 bytes of message 1.
    const QByteArray encrypted = crypto::aesCtr(m_verifyKey, m_verifyCounter, QByteArray(64, '\0') + signature).mid(64);
    return request("POST", "/pair-verify", {{"Content-Type", "application/octet-stream"}},
                   QByteArray(4, '\0') + encrypted);
}

// --- SETUP ---

std::optional<Response> TestSender::setup(const QByteArray &body)
{
    return request("SETUP", uri, {{"Content-Type", "application/x-apple-binary-plist"}, {"User-Agent", userAgent}}, body);
}

// Unless an ekey is passed, the session key is wrapped with the shared secret, so pairVerify1()
// must have succeeded before. The checks are for null, not empty: a null name or model is left
// out, while an empty one is sent as an empty string, and an empty but non-null ekey is sent as
// given.
std::optional<Response> TestSender::setupSession(const QByteArray &sessionKey, const QByteArray &eiv, const QString &name,
                                                 const QString &model, const QByteArray &ekey)
{
    const QByteArray key = ekey.isNull() ? zvk1Ekey(sessionKey, sharedSecret, fromHex("000102030405060708090a0b")) : ekey;
    plist::Entries entries{{"ekey", plist::data(key)}, {"eiv", plist::data(eiv)}, {"timingPort", plist::integer(m_timingPort)}};
    if (!name.isNull())
        entries.append({"name", plist::str(name)});
    if (!model.isNull())
        entries.append({"model", plist::str(model)});
    return setup(plist::toBinary(plist::dict(entries)));
}

// Announces a stream of type 110. The ID must be the one given to videoStreamKeys(), since it is
// hashed into the stream's key and counter; both places treat it as an unsigned 64-bit number.
std::optional<Response> TestSender::setupVideo(std::int64_t streamConnectionID)
{
    return setup(plist::toBinary(plist::dict(
        {{"streams", plist::array({plist::dict({{"type", plist::integer(110)}, {"streamConnectionID", plist::integer(streamConnectionID)}})})}})));
}

// Announces a stream of type 96. The control port is the caller's choice and is not filled in from
// the sender's own control socket.
std::optional<Response> TestSender::setupSound(std::int64_t audioFormat, quint16 controlPort)
{
    return setup(plist::toBinary(plist::dict({{"streams", plist::array({plist::dict({{"type", plist::integer(96)},
                                                                                       {"audioFormat", plist::integer(audioFormat)},
                                                                                       {"controlPort", plist::integer(controlPort)}})})}})));
}

} // namespace zv::test
