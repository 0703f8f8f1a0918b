#pragma once
#include <QString>

namespace zv {

// Each UTF-16 unit as its hex digits, padded to two; units above 255 give three or four digits.
QString hexString(const QString &text);
// The reverse for byte values: each pair of characters from the start becomes the character of that code
// (low 8 bits of the pair's value); a trailing odd character is ignored.
QString baseString(const QString &text);

} // namespace zv
