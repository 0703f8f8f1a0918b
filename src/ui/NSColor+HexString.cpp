/*
 * Turns hex colour literals into QColor: the text is stripped of "#", its length picks the layout,
 * and the components are then read from left to right.
 */
#include "ui/NSColor+HexString.h"

namespace zv {

InvalidColorValue::InvalidColorValue(const QString &literal)
    : m_reason(QStringLiteral("Color value %1 is invalid.  It should be a hex value of the form #RBG, #ARGB, "
                              "#RRGGBB, or #AARRGGBB")
                   .arg(literal))
{
}

double colorComponentFrom(const QString &string, qsizetype start, qsizetype length)
{
    QString part = string.mid(start, length);
    if (length != 2)
        part += part;
    int value = 0;
    for (QChar c : part) {
        bool ok = false;
        const int digit = QStringView(&c, 1).toInt(&ok, 16);
        // Parsing ends at the first character that is not a hex digit and keeps what came before:
        // "1G" gives 1/255, "G1" gives 0.
        if (!ok)
            break;
        value = value * 16 + digit;
    }
    return value / 255.0;
}

QColor colorWithHexString(const QString &hexString)
{
    const QString s = QString(hexString).remove(QLatin1Char('#')).toUpper();
    const qsizetype length = s.size();
    if (length != 3 && length != 4 && length != 6 && length != 8)
        throw InvalidColorValue(hexString);
    // RGB, ARGB: one digit per component; RRGGBB, AARRGGBB: two. Alpha comes first when present.
    const qsizetype width = length <= 4 ? 1 : 2;
    qsizetype at = 0;
    // Each call moves at forward, so the calls below must stay separate statements in the order
    // alpha, red, green, blue. "#80FF0000" reads 80, FF, 00, 00: red at alpha 128/255.
    auto next = [&] {
        const double v = colorComponentFrom(s, at, width);
        at += width;
        return float(v);
    };
    const float a = (length == 4 || length == 8) ? next() : 1.0f;
    const float r = next();
    const float g = next();
    const float b = next();
    return QColor::fromRgbF(r, g, b, a);
}

} // namespace zv
