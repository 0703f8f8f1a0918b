#pragma once
// The component that turns the "ekey" of a sender's SETUP into the 16-byte session key of its mirroring
// session, and the one scheme the receiver ships.
//
// Senders that need a proprietary key scheme are not supported: only schemes a sender can implement from
// their published description belong here.
#include "AirPlay/Crypto.h"

#include <QByteArray>

#include <optional>

namespace zv {

class RSATools;

class SessionKeyComponent {
public:
    virtual ~SessionKeyComponent() = default;
    // The session key carried by a 72-byte ekey on the connection whose key state is given, or nothing.
    // Main thread.
    virtual std::optional<Key16> sessionKey(const QByteArray &ekey, const RSATools &connection) const = 0;
};

// The ZVK1 scheme, so that any sender can implement it:
//  - ekey (72 bytes) = "ZVK1" (4 bytes) || nonce (12) || AES-128-GCM ciphertext of the 16-byte session
//    key (16) || GCM tag (16) || 24 zero bytes.
//  - Wrapping key = the first 16 bytes of SHA-512("ZorvaneSessionKey" || shared_secret), where
//    shared_secret is the 32-byte X25519 secret of the pair-verify completed on the same control
//    connection; the GCM additional data is the 4 bytes "ZVK1".
//  - A wrong magic, non-zero padding, a tag that does not verify, or a connection without a completed
//    pair-verify gives no key.
class ZVK1KeyScheme final : public SessionKeyComponent {
public:
    std::optional<Key16> sessionKey(const QByteArray &ekey, const RSATools &connection) const override;
};

} // namespace zv
