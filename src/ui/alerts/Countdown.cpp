/*
 * Works out the seconds left from a start time and fits the overlay's frame around its panel.
 */
#include "ui/alerts/Countdown.h"

#include <algorithm>
#include <cmath>

namespace zv::kit {

long long Countdown::elapsed(double now) const
{
    // Started at 10, a tick at 10.99 gives a span of 1.01 and counts as one second.
    const double span = now - m_start + kTickTolerance;
    if (!(span > 0))
        return 0;
    return static_cast<long long>(std::floor(span));
}

long long Countdown::remaining(double now) const { return std::max<long long>(0, m_seconds - elapsed(now)); }

QRectF grownToAtLeast(const QRectF &rect, const QSizeF &minSize)
{
    // Zero or negative, so adjusted() moves the edges outward: width 100 with minimum 160 gives
    // -30, 30 more on each side.
    const qreal dx = rect.width() < minSize.width() ? (rect.width() - minSize.width()) / 2 : 0;
    const qreal dy = rect.height() < minSize.height() ? (rect.height() - minSize.height()) / 2 : 0;
    return rect.adjusted(dx, dy, -dx, -dy);
}

QRectF countdownFrame(const QRectF &requested, const QSizeF &panelSize, const QRectF &container)
{
    const QRectF grown = grownToAtLeast(requested, panelSize);
    if (container.contains(grown))
        return grown;
    return grownToAtLeast(container, panelSize);
}

} // namespace zv::kit
