#pragma once
// User-visible texts. Every text is an English key looked up in the program's string tables (Qt
// translations compiled from resources/translations/*.ts); a key without a translation is shown as is.
#include <QString>

namespace zv {

// The text for an English key, in the user's language.
QString localized(const char *key);
// Loads the string table of the user's language, if one is compiled in. Called once at start-up.
void installTranslations();

} // namespace zv
