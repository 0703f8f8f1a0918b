/*
 * Turns Latin-1 hex literals into colours through the program's shared parser.
 */
#include "ui/base/KitPalette.h"

#include "ui/NSColor+HexString.h"

namespace zv::kit {

QColor kitColor(const char *hex) { return colorWithHexString(QString::fromLatin1(hex)); }

} // namespace zv::kit
