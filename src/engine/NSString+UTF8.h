#pragma once
// The plain percent-escaping of URL text in UTF-8: characters that may stand in a URL as they are (the
// reserved delimiters "!*'();:@&=+$,/?" among them) stay; everything else is escaped.
#include <QString>

namespace zv {

QString UTF8Encode(const QString &text);
QString UTF8Decode(const QString &text);

} // namespace zv
