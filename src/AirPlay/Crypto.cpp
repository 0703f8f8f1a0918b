/*
 * Wraps OpenSSL's EVP calls for signing, key agreement, hashing and AES, and turns each outcome
 * into a bool or a plain value. The one-shot functions build their OpenSSL objects anew on each
 * call and hold them in std::unique_ptr, so an && chain may stop at any step without leaking.
 * AesCtrStream keeps its context between calls: reset() must succeed before apply(), counter() and
 * offset() have a stream to work on, and each apply() goes on where the last one stopped.
 */
#include "AirPlay/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace zv {

namespace {

class SystemRandom final : public RandomSource {
public:
    bool fill(std::uint8_t *out, std::size_t length) override
    {
        // RAND_bytes() takes an int, so a larger length is refused instead of being cut, and 1 is
        // its only success value.
        return length <= std::size_t(INT32_MAX) && RAND_bytes(out, int(length)) == 1;
    }
};

struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

Pkey privateKey(int type, const Key32 &secret) { return Pkey(EVP_PKEY_new_raw_private_key(type, nullptr, secret.data(), 32)); }

bool rawPublic(EVP_PKEY *key, Key32 &out)
{
    // length goes in as the room in out and comes back as the bytes written. A null key gives
    // false, so callers can pass the result of privateKey() unchecked.
    std::size_t length = out.size();
    return key && EVP_PKEY_get_raw_public_key(key, out.data(), &length) == 1 && length == out.size();
}

} // namespace

RandomSource &RandomSource::system()
{
    static SystemRandom source;
    return source;
}

bool ed25519_public_key(const Key32 &seed, Key32 &publicKey)
{
    return rawPublic(privateKey(EVP_PKEY_ED25519, seed).get(), publicKey);
}

bool ed25519_sign(const Key32 &seed, const std::uint8_t *message, std::size_t length, Bytes64 &signature)
{
    Pkey key = privateKey(EVP_PKEY_ED25519, seed);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    std::size_t out = signature.size();
    // The digest argument is null because Ed25519 does its own hashing; it also needs the whole
    // message in one EVP_DigestSign() call.
    return key && ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestSign(ctx.get(), signature.data(), &out, message, length) == 1 && out == signature.size();
}

bool ed25519_verify(const Key32 &publicKey, const std::uint8_t *message, std::size_t length, const Bytes64 &signature)
{
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message, length) == 1;
}

bool x25519_public_key(const Key32 &secret, Key32 &publicKey)
{
    return rawPublic(privateKey(EVP_PKEY_X25519, secret).get(), publicKey);
}

bool x25519_shared_secret(const Key32 &secret, const Key32 &peerPublic, Key32 &shared)
{
    Pkey own = privateKey(EVP_PKEY_X25519, secret);
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublic.data(), peerPublic.size()));
    if (!own || !peer)
        return false;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    std::size_t length = shared.size();
    // OpenSSL refuses a peer key whose result is all zeros (a small-order point).
    return ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) == 1 &&
           EVP_PKEY_derive(ctx.get(), shared.data(), &length) == 1 && length == shared.size();
}

Bytes64 sha512(std::initializer_list<ByteSpan> parts)
{
    Bytes64 digest{};
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned length = 0;
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) == 1;
    for (const auto &part : parts)
        ok = ok && EVP_DigestUpdate(ctx.get(), part.data, part.length) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) == 1;
    // A failed digest has no flag of its own: the caller gets 64 zero bytes, not a partly written
    // result.
    if (!ok)
        digest.fill(0);
    return digest;
}

AesCtrStream::AesCtrStream() : m_ctx(EVP_CIPHER_CTX_new()) {}

AesCtrStream::~AesCtrStream() { EVP_CIPHER_CTX_free(m_ctx); }

bool AesCtrStream::reset(const Key16 &key, const Key16 &counter)
{
    // The old key is dropped first and m_ready takes the result of the whole chain, so a failed
    // reset leaves no usable stream rather than the previous one.
    m_ready = m_ctx && EVP_CIPHER_CTX_reset(m_ctx) == 1 &&
              EVP_EncryptInit_ex(m_ctx, EVP_aes_128_ctr(), nullptr, key.data(), counter.data()) == 1;
    return m_ready;
}

bool AesCtrStream::apply(std::uint8_t *bytes, std::size_t length)
{
    if (!m_ready)
        return false;
    while (length > 0) {
        // EVP_EncryptUpdate() takes an int, so long input goes in pieces of at most 1073741824
        // bytes, and the keystream carries on across them. A failure midway leaves the earlier
        // pieces already changed.
        const int chunk = int(std::min<std::size_t>(length, 1 << 30));
        int out = 0;
        if (EVP_EncryptUpdate(m_ctx, bytes, &out, bytes, chunk) != 1 || out != chunk)
            return false;
        bytes += chunk;
        length -= std::size_t(chunk);
    }
    return true;
}

Key16 AesCtrStream::counter() const
{
    Key16 out{};
    if (m_ready)
        EVP_CIPHER_CTX_get_updated_iv(m_ctx, out.data(), out.size());
    return out;
}

// After 10 bytes the offset is 10; after 22 more it is 0 again, as 32 bytes are two full blocks.
unsigned AesCtrStream::offset() const { return m_ready ? unsigned(EVP_CIPHER_CTX_get_num(m_ctx)) : 0; }

bool aes128_gcm_open(const Key16 &key, const std::uint8_t nonce[12], const std::uint8_t *aad, std::size_t aadLength,
                     const std::uint8_t *ciphertext, std::size_t length, const std::uint8_t tag[16], std::uint8_t *out)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    std::uint8_t expected[16];
    std::memcpy(expected, tag, 16);
    // The nonce length must be set between choosing the cipher and giving key and nonce, and the
    // additional data (marked by a null output) must precede the ciphertext. The tag is checked
    // only by EVP_DecryptFinal_ex(), when out already holds the decrypted bytes; hence the wipe on
    // failure.
    const bool ok = ctx && length <= std::size_t(INT32_MAX) && aadLength <= std::size_t(INT32_MAX) &&
                    EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad, int(aadLength)) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), out, &n, ciphertext, int(length)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, expected) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), out + n, &n) == 1;
    if (!ok)
        wipe(out, length);
    return ok;
}

// A plain memset() just before memory is freed may be optimised away; OPENSSL_cleanse() is not.
void wipe(void *bytes, std::size_t length) { OPENSSL_cleanse(bytes, length); }

} // namespace zv
