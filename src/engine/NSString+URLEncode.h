#pragma once
// Percent-encoding of text for URLs and mail subjects. Only the unreserved characters (letters, digits and
// "-._~") are left as they are; everything else, reserved delimiters such as "&", "=", "/" and "?"
// included, is escaped, so the result can be put into any part of a URL.
#include <QString>
#include <QStringConverter>

namespace zv {

QString URLEncode(const QString &text);
QString URLEncodeUsingEncoding(const QString &text, QStringConverter::Encoding encoding);
// Replaces every percent escape; the bytes are read in the given encoding.
QString URLDecode(const QString &text);
QString URLDecodeUsingEncoding(const QString &text, QStringConverter::Encoding encoding);

} // namespace zv
