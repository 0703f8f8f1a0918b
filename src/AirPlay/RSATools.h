#pragma once
// Pairing and the key state of one control connection.
//
// A sender pairs before it mirrors: "pair-setup" trades long-term Ed25519 public keys, "pair-verify" agrees
// on a shared secret by X25519 and proves both sides' keys with signatures carried under AES-128-CTR. The
// secret stays with the connection; the session later mixes it into the stream keys. RSATools (the name is
// historical: no RSA is involved) holds that state: the pairing record pari_Data and the counter-mode
// state of the mirrored video stream.
//
// Threads: pairing and the session's SETUP handling run on the main thread. The video stream state is set
// there (g_aes_crt_setkey) and applied on the video connection's delegate queue (g_aes_ctr_encrypt); those
// two and the accessors of the stream state take a lock.
#include "AirPlay/Crypto.h"

#include <QByteArray>

#include <mutex>
#include <optional>

namespace zv {

// The receiver's long-term identity: one Ed25519 key pair, made when the receiver starts and never stored.
struct ReceiverIdentity {
    Key32 seed{};
    Key32 publicKey{};
    // From 32 bytes of the random source; nothing when the source gives none.
    static std::optional<ReceiverIdentity> make(RandomSource &random);
    static std::optional<ReceiverIdentity> fromSeed(const Key32 &seed);
};

// The pairing record of one connection.
struct pari_Data {
    Key32 ecdh_public{};      // the receiver's X25519 public key for this connection
    Key32 ecdh_secret{};      // its private key (random, new at every message 1)
    Key32 shared_secret{};    // X25519(ecdh_secret, peer_ecdh_public)
    Key32 peer_ecdh_public{}; // the sender's X25519 public key
    Key32 ed_public{};        // the receiver's long-term Ed25519 public key
    Bytes64 ed_private{};     // its private key: the 32-byte seed followed by the public key
    Key32 peer_ed_public{};   // the sender's Ed25519 public key (pair-setup; replaced by message 1)
    Key16 verify_key{};       // AES-128 key of the pair-verify exchange
    Key16 verify_counter{};   // its first counter block
    Key32 audio_secret{};     // a second copy of shared_secret, for the sound key
    Key16 session_key{};      // written by the session
    Key16 session_eiv{};
    Key16 audio_key{};
    Key16 audio_eiv{};
    // The pair-verify keystream (key schedule from verify_key, counter block, keystream block, offset),
    // continued from message 1 into message 2.
    AesCtrStream verify_aes;
};

class RSATools {
public:
    // The long-term key pair is put into the record at once, so a sender that verifies without a
    // pair-setup first still meets the receiver's real identity.
    RSATools(const ReceiverIdentity &identity, RandomSource &random);
    ~RSATools();
    RSATools(const RSATools &) = delete;
    RSATools &operator=(const RSATools &) = delete;

    pari_Data &pari() { return m_pari; }
    const pari_Data &pari() const { return m_pari; }

    // pair-setup: takes a body of exactly 32 bytes as the sender's Ed25519 key (any other body leaves the
    // record as it was) and answers the receiver's public key, 32 bytes.
    QByteArray pairSetup(const QByteArray &body);

    struct Verify {
        enum class Outcome {
            Answer,    // message 1 answered: the body is the 96 bytes to send
            Verified,  // message 2 checked: the sender proved its key
            Rejected,  // message 2 did not verify, or came before any message 1
            Malformed, // a body shorter than the 68 bytes both messages have
            Failed,    // no random bytes, or a key agreement the peer's key breaks
        };
        Outcome outcome;
        QByteArray body;
    };
    // pair-verify, either message (told by the body's first byte).
    Verify pairVerify(const QByteArray &body);
    // Whether a message 2 of the latest message 1 verified; only then does shared_secret belong to a
    // sender that proved its identity.
    bool isVerified() const { return m_verified; }

    // The video stream: a new keystream from the key and counter block, and its application in place.
    void g_aes_crt_setkey(const Key16 &key, const Key16 &iv);
    bool g_aes_ctr_encrypt(std::uint8_t *bytes, std::size_t size);
    Key16 g_ctr_key() const;
    Key16 g_ctr_iv() const; // as set (the first counter block of the stream)

    // SHA-512 of a then b, into 64 bytes.
    static void sha512msg(const std::uint8_t *a, std::size_t aLength, const std::uint8_t *b, std::size_t bLength,
                          std::uint8_t out[64]);
    // SHA-512 of label1 then d, and of label2 then d (labels without a terminating zero), d 16 bytes.
    static void sha512msg2(const char *label1, const char *label2, const std::uint8_t d[16], std::uint8_t out1[64],
                           std::uint8_t out2[64]);

private:
    void putIdentity();
    Verify verifyFirst(const QByteArray &body);
    Verify verifySecond(const QByteArray &body);

    Key32 m_seed;
    Key32 m_public;
    RandomSource &m_random;
    pari_Data m_pari;
    bool m_haveFirst = false;
    bool m_verified = false;
    mutable std::mutex m_streamMutex;
    AesCtrStream m_stream;
    Key16 m_ctrKey{}, m_ctrIv{};
};

} // namespace zv
