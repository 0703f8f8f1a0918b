#pragma once
// Hex digits and values, alphabet "0123456789ABCDEF".
//
// The lenient readers (valueWithHexString, hexValue, valueWithHexChar) count every character that is not
// a hex digit as 0 and keep only the low 64 bits of a long text; they suit text the program wrote itself.
// Text from outside (a network peer, a file) goes through the strict readers below, which refuse bad
// digits and anything longer than the caller allows.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace zv {

// The index of the one character, upper-cased, in the alphabet; 0 for a non-digit or a text that is not
// one character long.
std::int64_t valueWithHexChar(QStringView character);
// value = value * 16 + digit for each character from the first; 0 for an empty text. Wraps modulo 2^64
// instead of overflowing.
std::int64_t valueWithHexString(QStringView text);
inline std::int64_t hexValue(QStringView text) { return valueWithHexString(text); }
// The digit of the value clamped to 0...15.
QString hexCharWithValue(std::int64_t value);
// Upper-case digits of a positive value without leading zeros; "0" for 0 and for negative values.
QString hexStringWithValue(std::int64_t value);

// Strict readers for outside input. strictHexValue: 1 to maxDigits (at most 16) hex digits of either
// case, nothing else. strictHexBytes: an even number of hex digits, at most maxBytes bytes.
std::optional<std::uint64_t> strictHexValue(QStringView text, int maxDigits = 16);
std::optional<QByteArray> strictHexBytes(QStringView text, qsizetype maxBytes);

} // namespace zv
