/*
 * Turns text into hex digits per UTF-16 unit and back by reading digit pairs, so only units up to
 * 255 survive the round trip.
 */
#include "engine/NSString+HexString.h"

#include "engine/NSString+HexValue.h"

namespace zv {

QString hexString(const QString &text)
{
    QString out;
    for (QChar unit : text) {
        QString digits = hexStringWithValue(unit.unicode());
        // A line feed, 10, gives "A" and becomes "0A".
        if (digits.size() < 2)
            digits.prepend(QLatin1Char('0'));
        out += digits;
    }
    return out;
}

QString baseString(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        out += QChar(char16_t(hexValue(QStringView(text).mid(i, 2)) & 0xFF));
    return out;
}

} // namespace zv
