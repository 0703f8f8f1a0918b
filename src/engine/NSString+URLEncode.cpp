#include "engine/NSString+URLEncode.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace zv {

QString URLEncode(const QString &text) { return URLEncodeUsingEncoding(text, QStringConverter::Utf8); }

QString URLEncodeUsingEncoding(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder.encode(text);
    return QString::fromLatin1(bytes.toPercentEncoding());
}

QString URLDecode(const QString &text) { return URLDecodeUsingEncoding(text, QStringConverter::Utf8); }

QString URLDecodeUsingEncoding(const QString &text, QStringConverter::Encoding encoding)
{
    // Characters that were left unescaped go through the same encoding as the escaped bytes, so a text in
    // a single-byte encoding with both kinds decodes consistently.
    QStringEncoder encoder(encoding);
    QStringDecoder decoder(encoding);
    const QByteArray bytes = encoder.encode(text);
    return decoder.decode(QByteArray::fromPercentEncoding(bytes));
}

} // namespace zv
