/*
 * Formats progress for a title line, clamping first, so 1.7 reads as 100% and -1 as 0%.
 */
#include "ui/alerts/ProgressTitle.h"

#include "ui/controls/SliderGeometry.h"

namespace zv::kit {

float clampProgress(float progress) { return clampUnit(progress); }

QString progressTitle(const QString &title, float progress)
{
    return title + QString::asprintf("(%.0f%%)", double(clampProgress(progress)) * 100.0);
}

} // namespace zv::kit
