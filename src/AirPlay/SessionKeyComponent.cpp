/*
 * Unwraps a session key in stages: the layout and the connection state are checked first, then the
 * wrapping key is derived, and only a verified tag lets the result out.
 */
#include "AirPlay/SessionKeyComponent.h"

#include "AirPlay/RSATools.h"

#include <algorithm>
#include <cstring>

namespace zv {

std::optional<Key16> ZVK1KeyScheme::sessionKey(const QByteArray &ekey, const RSATools &connection) const
{
    constexpr char kMagic[] = "ZVK1";
    // Offsets into ekey; the nonce fills bytes 4 to 15.
    constexpr int kNonce = 4, kCiphertext = 16, kTag = 32, kPadding = 48, kLength = 72;
    // The size is tested first, which keeps the reads below within the 72 bytes.
    if (ekey.size() != kLength || std::memcmp(ekey.constData(), kMagic, 4) != 0 || !connection.isVerified())
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(ekey.constData());
    if (!std::all_of(bytes + kPadding, bytes + kLength, [](std::uint8_t b) { return b == 0; }))
        return std::nullopt;
    const Bytes64 digest = sha512({std::string_view("ZorvaneSessionKey"), connection.pari().shared_secret});
    Key16 wrapping;
    std::memcpy(wrapping.data(), digest.data(), 16);
    Key16 key;
    const bool opened = aes128_gcm_open(wrapping, bytes + kNonce, reinterpret_cast<const std::uint8_t *>(kMagic), 4,
                                        bytes + kCiphertext, 16, bytes + kTag, key.data());
    // Wiped before the result is looked at, so both outcomes clear it.
    wipe(wrapping.data(), wrapping.size());
    if (!opened)
        return std::nullopt;
    return key;
}

} // namespace zv
