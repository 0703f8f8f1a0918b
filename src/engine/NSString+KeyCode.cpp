/*
 * Maps a shifted character to its key's unshifted name: the position in one row string gives the
 * key code, and the key table gives the name.
 */
#include "engine/NSString+KeyCode.h"

#include "engine/NSObject+Tools.h"

namespace zv {

namespace {

// Shifted characters of the keys with codes 0...35, 37...47 and 50, in that order.
const QString &shiftedRow()
{
    static const QString row = QStringLiteral("ASDFHGZXCV±BQWERYT!@#$^%+(&_*)}OU{IPLJ\"K:|<?NM>~");
    return row;
}

// The row leaves out code 36, so "L" at position 36 is code 37; "~" at position 47 is code 50.
std::uint16_t codeAt(qsizetype index)
{
    if (index <= 35)
        return std::uint16_t(index);
    if (index <= 46)
        return std::uint16_t(index + 1); // 36 -> 37 ... 46 -> 47
    return 50;
}

} // namespace

bool isUppercaseKeyCodeString(const QString &text) { return text.size() == 1 && shiftedRow().contains(text); }

QString lowercaseKeyCodeString(const QString &text)
{
    if (!isUppercaseKeyCodeString(text))
        return text.toLower();
    return keyStringFormKeyCode(codeAt(shiftedRow().indexOf(text)));
}

} // namespace zv
