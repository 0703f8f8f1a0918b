/*
 * Runs the pairing exchange of a connection and keeps the keystream of its video. pairVerify
 * passes message 1 to verifyFirst, which makes the shared secret and signs both public keys, and
 * message 2 to verifySecond, which checks the sender's signature. The second step depends on what
 * the first left in m_pari: the two X25519 keys, the sender's signing key and the position of
 * verify_aes. The video keystream is independent of these steps and is guarded by m_streamMutex.
 */
#include "AirPlay/RSATools.h"

#include <cstring>

namespace zv {

namespace {

constexpr int kVerifyBody = 68; // both pair-verify messages: 4 bytes, then 64 bytes of keys or signature

// Does no bounds check: the caller must make sure that from holds at least at + N bytes.
template <std::size_t N> void copyFrom(std::array<std::uint8_t, N> &to, const QByteArray &from, qsizetype at)
{
    std::memcpy(to.data(), from.constData() + at, N);
}

template <std::size_t N> Key16 first16(const std::array<std::uint8_t, N> &digest)
{
    Key16 out;
    std::memcpy(out.data(), digest.data(), 16);
    return out;
}

QByteArray bytesOf(const std::uint8_t *data, std::size_t length)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
}

} // namespace

std::optional<ReceiverIdentity> ReceiverIdentity::make(RandomSource &random)
{
    Key32 seed;
    if (!random.fill(seed.data(), seed.size()))
        return std::nullopt;
    auto identity = fromSeed(seed);
    wipe(seed.data(), seed.size());
    return identity;
}

std::optional<ReceiverIdentity> ReceiverIdentity::fromSeed(const Key32 &seed)
{
    ReceiverIdentity identity;
    identity.seed = seed;
    if (!ed25519_public_key(identity.seed, identity.publicKey))
        return std::nullopt;
    return identity;
}

RSATools::RSATools(const ReceiverIdentity &identity, RandomSource &random)
    : m_seed(identity.seed), m_public(identity.publicKey), m_random(random)
{
    putIdentity();
}

void RSATools::putIdentity()
{
    m_pari.ed_public = m_public;
    std::memcpy(m_pari.ed_private.data(), m_seed.data(), 32);
    std::memcpy(m_pari.ed_private.data() + 32, m_public.data(), 32);
}

RSATools::~RSATools()
{
    wipe(&m_seed, sizeof m_seed);
    pari_Data &p = m_pari;
    for (auto *secret : {p.ecdh_secret.data(), p.shared_secret.data(), p.audio_secret.data()})
        wipe(secret, 32);
    for (auto *secret : {p.verify_key.data(), p.session_key.data(), p.audio_key.data(), m_ctrKey.data()})
        wipe(secret, 16);
    wipe(p.ed_private.data(), p.ed_private.size());
}

QByteArray RSATools::pairSetup(const QByteArray &body)
{
    putIdentity();
    if (body.size() == 32)
        copyFrom(m_pari.peer_ed_public, body, 0);
    return bytesOf(m_pari.ed_public.data(), 32);
}

RSATools::Verify RSATools::pairVerify(const QByteArray &body)
{
    if (body.size() < kVerifyBody)
        return {Verify::Outcome::Malformed, {}};
    // Only a first byte of 1 means message 1; every other value is handled as message 2.
    return body.at(0) == 1 ? verifyFirst(body) : verifySecond(body);
}

RSATools::Verify RSATools::verifyFirst(const QByteArray &body)
{
    pari_Data &p = m_pari;
    // Every message 1 starts over: new keys, new secret, new keystream.
    m_haveFirst = false;
    // Both flags fall before any step that can fail, so a failed message 1 also ends an earlier
    // verification, and a message 2 after it is rejected.
    m_verified = false;
    // The sender's X25519 key fills bytes 4 to 35 and its Ed25519 key bytes 36 to 67, which is
    // exactly the 68 bytes pairVerify has checked for.
    copyFrom(p.peer_ecdh_public, body, 4);
    copyFrom(p.peer_ed_public, body, 36);
    if (!m_random.fill(p.ecdh_secret.data(), p.ecdh_secret.size()) || !x25519_public_key(p.ecdh_secret, p.ecdh_public) ||
        !x25519_shared_secret(p.ecdh_secret, p.peer_ecdh_public, p.shared_secret))
        return {Verify::Outcome::Failed, {}};
    p.audio_secret = p.shared_secret;

    std::uint8_t message[64];
    // The signer's own key comes first. verifySecond builds the reverse order because there the
    // sender is the signer.
    std::memcpy(message, p.ecdh_public.data(), 32);
    std::memcpy(message + 32, p.peer_ecdh_public.data(), 32);
    Bytes64 signature;
    if (!ed25519_sign(m_seed, message, sizeof message, signature))
        return {Verify::Outcome::Failed, {}};

    // Two labels over the same secret give unrelated values for key and counter; each keeps the
    // first 16 of the digest's 64 bytes.
    p.verify_key = first16(sha512({std::string_view("Pair-Verify-AES-Key"), p.shared_secret}));
    p.verify_counter = first16(sha512({std::string_view("Pair-Verify-AES-IV"), p.shared_secret}));
    if (!p.verify_aes.reset(p.verify_key, p.verify_counter) || !p.verify_aes.apply(signature.data(), signature.size()))
        return {Verify::Outcome::Failed, {}};
    m_haveFirst = true;
    return {Verify::Outcome::Answer, bytesOf(p.ecdh_public.data(), 32) + bytesOf(signature.data(), 64)};
}

RSATools::Verify RSATools::verifySecond(const QByteArray &body)
{
    pari_Data &p = m_pari;
    if (!m_haveFirst)
        return {Verify::Outcome::Rejected, {}};
    Bytes64 signature;
    copyFrom(signature, body, 4);
    // Counter mode decrypts by the same operation that encrypts. Message 1 used keystream bytes 0
    // to 63, so this signature takes 64 to 127. The same message 2 sent again would meet bytes 128
    // to 191, fail the check and set m_verified back to false.
    if (!p.verify_aes.apply(signature.data(), signature.size()))
        return {Verify::Outcome::Rejected, {}};
    std::uint8_t message[64];
    std::memcpy(message, p.peer_ecdh_public.data(), 32);
    std::memcpy(message + 32, p.ecdh_public.data(), 32);
    m_verified = ed25519_verify(p.peer_ed_public, message, sizeof message, signature);
    return {m_verified ? Verify::Outcome::Verified : Verify::Outcome::Rejected, {}};
}

void RSATools::g_aes_crt_setkey(const Key16 &key, const Key16 &iv)
{
    // Key, counter block and stream change under one lock, so the delegate queue never applies a
    // half-changed state.
    std::lock_guard lock(m_streamMutex);
    m_ctrKey = key;
    m_ctrIv = iv;
    m_stream.reset(key, iv);
}

bool RSATools::g_aes_ctr_encrypt(std::uint8_t *bytes, std::size_t size)
{
    std::lock_guard lock(m_streamMutex);
    // The keystream runs on from call to call: after 20 bytes the next call starts at keystream
    // byte 20. Data must therefore come in stream order, each byte once.
    return m_stream.apply(bytes, size);
}

Key16 RSATools::g_ctr_key() const
{
    std::lock_guard lock(m_streamMutex);
    return m_ctrKey;
}

Key16 RSATools::g_ctr_iv() const
{
    std::lock_guard lock(m_streamMutex);
    return m_ctrIv;
}

void RSATools::sha512msg(const std::uint8_t *a, std::size_t aLength, const std::uint8_t *b, std::size_t bLength,
                         std::uint8_t out[64])
{
    const Bytes64 digest = sha512({ByteSpan(a, aLength), ByteSpan(b, bLength)});
    std::memcpy(out, digest.data(), 64);
}

void RSATools::sha512msg2(const char *label1, const char *label2, const std::uint8_t d[16], std::uint8_t out1[64],
                          std::uint8_t out2[64])
{
    sha512msg(reinterpret_cast<const std::uint8_t *>(label1), std::strlen(label1), d, 16, out1);
    // d is read again here after out1 was written, so the two must not overlap.
    sha512msg(reinterpret_cast<const std::uint8_t *>(label2), std::strlen(label2), d, 16, out2);
}

} // namespace zv
