/*
 * Percent-encodes text as UTF-8 but leaves URL delimiters intact; decoding undoes the escapes and
 * keeps "+" a plus.
 */
#include "engine/NSString+UTF8.h"

namespace zv {

QString UTF8Encode(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!*'();:@&=+$,/?"));
}

QString UTF8Decode(const QString &text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8())); }

} // namespace zv
