/*
 * Converts between hex text and integers or bytes. The lenient and the strict readers share one
 * digit lookup, whose -1 for a non-digit becomes 0 in the former and an empty optional in the
 * latter.
 */
#include "engine/NSString+HexValue.h"

#include <algorithm>

namespace zv {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int digitOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

std::int64_t valueWithHexChar(QStringView character)
{
    if (character.size() != 1)
        return 0;
    return std::max(0, digitOf(character.front()));
}

std::int64_t valueWithHexString(QStringView text)
{
    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined. "1G"
    // gives 1 * 16 + 0 = 16.
    std::uint64_t value = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        value = value * 16 + std::uint64_t(valueWithHexChar(text.mid(i, 1)));
    return std::int64_t(value);
}

QString hexCharWithValue(std::int64_t value)
{
    return QString(QLatin1Char(kHexDigits[std::clamp<std::int64_t>(value, 0, 15)]));
}

QString hexStringWithValue(std::int64_t value)
{
    if (value <= 0)
        return QStringLiteral("0");
    QString digits;
    // Digits come out lowest first, so each goes in front: 26 gives "A", then "1A".
    for (auto v = std::uint64_t(value); v; v /= 16)
        digits.prepend(QLatin1Char(kHexDigits[v % 16]));
    return digits;
}

std::optional<std::uint64_t> strictHexValue(QStringView text, int maxDigits)
{
    // Sixteen digits fill 64 bits, so the clamp keeps the loop below from overflowing.
    maxDigits = std::clamp(maxDigits, 1, 16);
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        const int d = digitOf(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + std::uint64_t(d);
    }
    return value;
}

std::optional<QByteArray> strictHexBytes(QStringView text, qsizetype maxBytes)
{
    if (text.size() % 2 != 0 || maxBytes < 0 || text.size() / 2 > maxBytes)
        return std::nullopt;
    // Left uninitialized because the loop writes each byte before the array is returned. An empty
    // text yields an empty array, not nullopt.
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int hi = digitOf(text[2 * i]);
        const int lo = digitOf(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[i] = char(hi * 16 + lo);
    }
    return bytes;
}

} // namespace zv
