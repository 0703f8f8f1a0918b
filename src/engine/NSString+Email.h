#pragma once
#include <QString>

namespace zv {

// True when the whole text looks like a mail address: local part, "@", dotted domain, a 2 to 4 letter
// top-level domain.
bool isValidEmail(const QString &text);

} // namespace zv
