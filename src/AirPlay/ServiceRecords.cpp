/*
 * Builds the texts and property list by which a receiver is announced and described. The functions
 * keep no state: the caller passes in key, address, port and size, and the constants below fill
 * the fields that the two service records and the information answer share. Key and address bytes
 * go through bin2hex, and hex2bin is the way back for a device id. An address is written in lower
 * case for the TXT record and in upper case for the property list.
 */
#include "AirPlay/ServiceRecords.h"

#include "platform/net/Plist.h"

#include <QStringList>

namespace zv {

namespace {
// Sent as "pi" both in the AirPlay TXT record and in the information answer, so one constant keeps
// the two equal.
const QString kPairingIdentity = QStringLiteral("b08f5a79-db29-4384-b456-a4784d9e6055");
const QString kSourceVersion = QStringLiteral("220.68");
const QString kModel = QStringLiteral("AppleTV3,2");
} // namespace

QByteArray bin2hex(const std::uint8_t *bytes, std::size_t length)
{
    // Indexed by a value from 0 to 15, which the shift and the mask below guarantee: 0x5A gives
    // digits[5] and digits[10], "5a".
    static const char digits[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(qsizetype(length * 2));
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

// Both characters are decoded before anything is stored, so byte keeps its former value when the
// result is false. "3C" gives 3 and 12, and 3 << 4 | 12 is 60.
bool hex2bin(const char hex[2], std::uint8_t &byte)
{
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        // Zero is a valid digit, so a negative number has to mark a character that is none.
        return -1;
    };
    const int high = value(hex[0]), low = value(hex[1]);
    if (high < 0 || low < 0)
        return false;
    byte = std::uint8_t(high << 4 | low);
    return true;
}

// Fills out completely: five groups of two digits and a colon take 15 characters, the sixth group
// two more, and the zero lands in out[17]. A smaller buffer would be overrun.
void utils_hwaddr_airplay(char out[18], const HardwareAddress &address)
{
    const QByteArray hex = bin2hex(address.data(), address.size());
    int j = 0;
    for (int i = 0; i < 6; ++i) {
        out[j++] = hex[2 * i];
        out[j++] = hex[2 * i + 1];
        out[j++] = i < 5 ? ':' : '\0';
    }
}

HardwareAddress hardwareAddressFromDeviceId(const QString &deviceId)
{
    HardwareAddress address{};
    const QStringList parts = deviceId.split(QLatin1Char(':'));
    if (deviceId.isEmpty() || parts.size() != 6)
        return address;
    // Parsed into a second array, so that a bad part late in the text returns the untouched zeros
    // and not the bytes read before it.
    HardwareAddress parsed{};
    for (int i = 0; i < 6; ++i) {
        const QByteArray part = parts[i].toLatin1();
        // The size is tested first because hex2bin reads two characters without checking a length.
        // It also refuses parts such as "1" or "001".
        if (part.size() != 2 || !hex2bin(part.constData(), parsed[std::size_t(i)]))
            return address;
    }
    return parsed;
}

QString upperCaseAddress(const HardwareAddress &address)
{
    char text[18];
    utils_hwaddr_airplay(text, address);
    return QString::fromLatin1(text).toUpper();
}

// The name is published as given. No address is passed in, so a caller that wants one in the
// service name has to put it there.
ServiceRecord raopServiceRecord(const QString &name, quint16 port, const Key32 &publicKey)
{
    const QString pk = QString::fromLatin1(bin2hex(publicKey.data(), publicKey.size()));
    ServiceRecord r;
    r.type = QStringLiteral("_raop._tcp");
    r.name = name;
    r.port = port;
    r.txt = {{"txtvers", "1"}, {"ch", "2"},        {"cn", "0,1,3"},    {"et", "0,3,5"}, {"sv", "false"},
             {"da", "true"},   {"sr", "44100"},    {"ss", "16"},       {"pw", "false"}, {"vn", "3"},
             {"tp", "UDP"},    {"md", "0,1,2"},    {"vs", kSourceVersion}, {"sm", "false"}, {"ek", "1"},
             {"sf", "0x4"},    {"am", kModel},     {"pk", pk}};
    return r;
}

ServiceRecord airplayServiceRecord(const QString &name, quint16 port, const Key32 &publicKey, const HardwareAddress &address)
{
    char deviceId[18];
    utils_hwaddr_airplay(deviceId, address);
    ServiceRecord r;
    r.type = QStringLiteral("_airplay._tcp");
    r.name = name;
    r.port = port;
    // The features text carries a 64-bit value as two 32-bit halves, the low half first. infoPlist
    // sends the same value as one integer: 0x1E5A7FFFF7 is 130367356919. Change both together.
    r.txt = {{"rmodel", "Mac1,0"},
             {"srcvers", kSourceVersion},
             {"features", "0x5A7FFFF7,0x1E"},
             {"deviceid", QString::fromLatin1(deviceId)},
             {"model", kModel},
             {"flags", "0x4"},
             {"pk", QString::fromLatin1(bin2hex(publicKey.data(), publicKey.size()))},
             {"pi", kPairingIdentity},
             {"vv", "1"}};
    return r;
}

QByteArray infoPlist(const Key32 &publicKey, const HardwareAddress &address, const QSizeF &videoSize)
{
    using P = PlistValue;
    const QString mac = upperCaseAddress(address);
    // Called for types 100 and 101, which differ in nothing but the type number; the same holds
    // for audioLatency.
    auto audioFormat = [](int type) {
        return P::dict({{"type", P::integer(type)},
                        {"audioInputFormats", P::integer(67108860)},
                        {"audioOutputFormats", P::integer(67108860)}});
    };
    auto audioLatency = [](int type) {
        return P::dict({{"type", P::integer(type)},
                        {"audioType", P::string("default")},
                        {"inputLatencyMicros", P::integer(3)},
                        {"outputLatencyMicros", P::integer(79)}});
    };
    // The conversion drops any fraction, so a width of 1920.9 is sent as 1920. The same number
    // serves as the size and as the size in pixels.
    const auto width = P::integer(std::int64_t(videoSize.width()));
    const auto height = P::integer(std::int64_t(videoSize.height()));
    const P display = P::dict({{"width", width},
                               {"height", height},
                               {"widthPixels", width},
                               {"heightPixels", height},
                               {"widthPhysical", P::boolean(false)},
                               {"heightPhysical", P::boolean(false)},
                               {"rotation", P::boolean(false)},
                               {"overscanned", P::boolean(false)},
                               {"refreshRate", P::real(12.0)},
                               {"features", P::integer(14)},
                               {"uuid", P::string("e5f7a68d-7b0f-4305-984b-974f677a150b")}});
    // The key goes in as 32 raw bytes here, while the TXT records carry it as hexadecimal text.
    // The "name" is fixed and does not follow the name the services are published under.
    const P info = P::dict({
        {"pk", P::data(QByteArray(reinterpret_cast<const char *>(publicKey.data()), 32))},
        {"name", P::string("Apple TV")},
        {"vv", P::integer(2)},
        {"statusFlags", P::integer(68)},
        {"keepAliveLowPower", P::integer(1)},
        {"keepAliveSendStatsAsBody", P::integer(1)},
        {"pi", P::string(kPairingIdentity)},
        {"sourceVersion", P::string(kSourceVersion)},
        {"deviceID", P::string(mac)},
        {"macAddress", P::string(mac)},
        {"model", P::string(kModel)},
        {"audioFormats", P::array({audioFormat(100), audioFormat(101)})},
        {"audioLatencies", P::array({audioLatency(100), audioLatency(101)})},
        {"features", P::integer(130367356919LL)},
        {"displays", P::array({display})},
    });
    return plistToBinary(info);
}

} // namespace zv
