/*
 * Places the failure card and picks its second button's action.
 */
#include "ui/alerts/ErrorAlertLayout.h"

#include <algorithm>

namespace zv::kit {

QRectF errorCardFrame(const QRectF &overlayBounds, const QSizeF &initSize)
{
    const qreal w = std::min(initSize.width(), overlayBounds.width());
    const qreal h = std::min(initSize.height(), overlayBounds.height());
    // Half the spare room goes to each side: a 200 wide card in 500 gets 150, an oversized card 0.
    const qreal dx = (overlayBounds.width() - w) / 2, dy = (overlayBounds.height() - h) / 2;
    return overlayBounds.adjusted(dx, dy, -dx, -dy);
}

ErrorAlertAction errorSecondAction(bool supportSave)
{
    return supportSave ? ErrorAlertActionSave : ErrorAlertActionDone;
}

} // namespace zv::kit
