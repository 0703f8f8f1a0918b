/*
 * Computes row and header sizes by measuring their texts with the shared text measurer.
 */
#include "ui/menus/MenuMetrics.h"

#include "ui/base/TextMeasurer.h"

#include <algorithm>

namespace zv::menu {

QFont titleFont() { return kit::kitFont(14); }

QFont subTitleFont() { return kit::kitFont(12); }

qreal textBound(bool needImage, qreal maxWidth) { return maxWidth - (needImage ? 75 : 50); }

QSizeF rowSize(const QString &title, const QString &subTitle, bool needImage, qreal maxWidth)
{
    const qreal bound = textBound(needImage, maxWidth);
    const qreal t = kit::textMeasurer().sizeOf(title, titleFont(), bound).width();
    const QSizeF s = kit::textMeasurer().sizeOf(subTitle, subTitleFont(), bound);
    // Adds back what textBound took off: at maxWidth 400 with an image, the text gets 325 and 75
    // is added again.
    const qreal width = std::max(t, s.width()) + 50 + (needImage ? 25 : 0);
    const qreal height = s.height() > 0 ? s.height() + 38 : kRowHeight;
    return {width, height};
}

qreal rowHeight(const QString &subTitle, bool hasImage, qreal maxWidth)
{
    if (subTitle.isEmpty())
        return kRowHeight;
    // 35 + 3 must match the 38 in rowSize, because layoutMenu measures with one and places with
    // the other.
    return kit::textMeasurer().sizeOf(subTitle, subTitleFont(), textBound(hasImage, maxWidth)).height() + 35 + 3;
}

qreal headerWidth(const QString &title, qreal maxWidth)
{
    // Only a null title takes this shortcut; an empty one is measured.
    if (title.isNull())
        return 35;
    return kit::textMeasurer().sizeOf(title, subTitleFont(), maxWidth - 35).width() + 35;
}

} // namespace zv::menu
