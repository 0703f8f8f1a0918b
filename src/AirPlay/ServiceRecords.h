#pragma once
// What the receiver tells the network and its senders about itself: the two DNS-SD services with their
// TXT records, the hardware address they carry, and the information answer of GET /info.
#include "AirPlay/Crypto.h"
#include "platform/net/ServicePublisher.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <array>

namespace zv {

using HardwareAddress = std::array<std::uint8_t, 6>;

// Two lower-case hexadecimal characters per byte, the high half first.
QByteArray bin2hex(const std::uint8_t *bytes, std::size_t length);
// One byte from two hexadecimal characters of either case; false for any other character.
bool hex2bin(const char hex[2], std::uint8_t &byte);
// The address as six lower-case two-digit hexadecimal numbers joined by ":", into 18 characters with the
// terminating zero.
void utils_hwaddr_airplay(char out[18], const HardwareAddress &address);
// The six bytes of a device id text ("00:1A:2B:3C:4D:5E"); zeros for no text, and for a text that is not
// six two-digit hexadecimal parts.
HardwareAddress hardwareAddressFromDeviceId(const QString &deviceId);
// "%02X:%02X:%02X:%02X:%02X:%02X".
QString upperCaseAddress(const HardwareAddress &address);

ServiceRecord raopServiceRecord(const QString &name, quint16 port, const Key32 &publicKey);
ServiceRecord airplayServiceRecord(const QString &name, quint16 port, const Key32 &publicKey, const HardwareAddress &address);

// The binary property list of GET /info for a receiver of this key, address and display size.
QByteArray infoPlist(const Key32 &publicKey, const HardwareAddress &address, const QSizeF &videoSize);

} // namespace zv
