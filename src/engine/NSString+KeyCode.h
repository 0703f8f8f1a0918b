#pragma once
// The characters that the letter, digit and punctuation keys type with Shift on a US keyboard, and their
// unshifted key names.
#include <QString>

namespace zv {

// True for a one-character text that is the shifted character of such a key ("A", "!", "±", "~").
bool isUppercaseKeyCodeString(const QString &text);
// The key name of a shifted character ("!" -> "1"); any other text in lower case.
QString lowercaseKeyCodeString(const QString &text);

} // namespace zv
