/*
 * Hashes the text's UTF-8 bytes, cut at the first zero byte, so texts that differ only after it
 * share a digest.
 */
#include "engine/NSString+MD5Addition.h"

#include <QCryptographicHash>

namespace zv {

QString MD5String(const QString &text)
{
    if (text.isEmpty())
        return {};
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace zv
