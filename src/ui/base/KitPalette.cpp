#include "ui/base/KitPalette.h"

#include <QString>

namespace zv::kit {

QColor kitColor(const char *hex)
{
    return QColor(QString::fromLatin1(hex));
}

} // namespace zv::kit
