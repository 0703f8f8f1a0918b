#pragma once
// MD5 of a text, for identification only (never for anything that must resist an attacker).
#include <QString>

namespace zv {

// 32 lower-case hex digits of the MD5 of the UTF-8 bytes up to the first zero byte; empty for an empty text.
QString MD5String(const QString &text);

} // namespace zv
