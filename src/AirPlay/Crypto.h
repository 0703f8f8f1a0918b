#pragma once
// The receiver's cryptography on OpenSSL 3 (libcrypto): Ed25519 (RFC 8032), X25519 (RFC 7748), SHA-512,
// AES-128 in counter mode (NIST SP 800-38A) and AES-128-GCM, and the random source.
//
// Every function reports failure by its result; none logs key material. Any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace zv {

using Key16 = std::array<std::uint8_t, 16>;
using Key32 = std::array<std::uint8_t, 32>;
using Bytes64 = std::array<std::uint8_t, 64>;

// Where secret random bytes come from. The system's source (RAND_bytes) in the program; tests put in
// fixed bytes. fill() answers false when no bytes can be had: the caller then refuses to go on.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual bool fill(std::uint8_t *out, std::size_t length) = 0;
    static RandomSource &system();
};

// Ed25519 with the key pair held as its 32-byte seed.
bool ed25519_public_key(const Key32 &seed, Key32 &publicKey);
bool ed25519_sign(const Key32 &seed, const std::uint8_t *message, std::size_t length, Bytes64 &signature);
bool ed25519_verify(const Key32 &publicKey, const std::uint8_t *message, std::size_t length, const Bytes64 &signature);

// X25519: the public key of a private key (clamped as RFC 7748 says), and the shared secret with a peer's
// public key (false for a peer key that gives the all-zero secret).
bool x25519_public_key(const Key32 &secret, Key32 &publicKey);
bool x25519_shared_secret(const Key32 &secret, const Key32 &peerPublic, Key32 &shared);

// SHA-512 of the parts one after the other.
struct ByteSpan {
    const void *data;
    std::size_t length;
    ByteSpan(const void *d, std::size_t n) : data(d), length(n) {}
    ByteSpan(std::string_view text) : data(text.data()), length(text.size()) {}
    template <std::size_t N> ByteSpan(const std::array<std::uint8_t, N> &a) : data(a.data()), length(N) {}
};
Bytes64 sha512(std::initializer_list<ByteSpan> parts);

// AES-128 in counter mode as one continuous keystream: the 16-byte counter block counts up as one
// big-endian number after each block, and a partly used keystream block is continued by the next call,
// so calls on 10 and then 22 bytes give what one call on the 32 gives. Encrypting and decrypting are one.
class AesCtrStream {
public:
    AesCtrStream();
    ~AesCtrStream();
    AesCtrStream(const AesCtrStream &) = delete;
    AesCtrStream &operator=(const AesCtrStream &) = delete;

    // Starts a new keystream: key schedule from the key, counter block from the vector, offset 0.
    bool reset(const Key16 &key, const Key16 &counter);
    bool isReady() const { return m_ready; }
    // Applies the keystream in place; false when no key was set.
    bool apply(std::uint8_t *bytes, std::size_t length);
    // The counter block of the next keystream block, and how much of the current one is used (0 to 15).
    Key16 counter() const;
    unsigned offset() const;

private:
    EVP_CIPHER_CTX *m_ctx;
    bool m_ready = false;
};

// AES-128-GCM decryption with a 12-byte nonce and a 16-byte tag; false, with out wiped, when the tag
// does not verify.
bool aes128_gcm_open(const Key16 &key, const std::uint8_t nonce[12], const std::uint8_t *aad, std::size_t aadLength,
                     const std::uint8_t *ciphertext, std::size_t length, const std::uint8_t tag[16], std::uint8_t *out);

// Overwrites secret bytes so that they do not linger in freed memory.
void wipe(void *bytes, std::size_t length);

} // namespace zv
