/*
 * Mirrors rectangles and points between Qt's y-down coordinates and y-up ones. The screen
 * conversions all take their reference from the primary screen, so results for different widgets
 * share one origin.
 */
#include "ui/base/KitGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zv::kit {

QRectF flipRect(const QRectF &rect, qreal reference)
{
    // With reference 100, a rectangle at y 10 of height 30 moves to 60, and a second flip returns
    // it to 10.
    return QRectF(rect.x(), reference - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flipPoint(const QPointF &point, qreal reference)
{
    return QPointF(point.x(), reference - point.y());
}

qreal screenFlipReference()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect g = primary->geometry();
    // QRect::bottom() would be one less than this edge.
    return g.y() + g.height();
}

QRectF screenRectFromQt(const QRectF &qtGlobal) { return flipRect(qtGlobal, screenFlipReference()); }

QRectF screenRectToQt(const QRectF &screenRect) { return flipRect(screenRect, screenFlipReference()); }

QRectF visibleScreenFrameOf(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->window()->screen() : nullptr;
    if (!screen)
        return {};
    return screenRectFromQt(QRectF(screen->availableGeometry()));
}

QRectF screenRectOfWidget(const QWidget *widget)
{
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return screenRectFromQt(QRectF(topLeft, QSizeF(widget->size())));
}

} // namespace zv::kit
