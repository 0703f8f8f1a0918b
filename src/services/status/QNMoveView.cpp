/*
 * Turns left-button events, caught by a filter on the whole application, into moves of the view. A
 * press stores the pointer's position in m_lastPos; each drag, and the release, hands its
 * difference from that point to move(), which clamps the frame, applies it and reports it.
 * Dragging leaves m_lastPos as it is: measured in the view's own coordinates it stays the grabbed
 * point, so the difference is just the travel still to apply.
 */
#include "services/status/QNMoveView.h"

#include "ui/base/KitGeometry.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>

namespace zv {

QNMoveView::QNMoveView(QWidget *parent) : QWidget(parent) { addMonitor(); }

QNMoveView::~QNMoveView() { removeMonitor(); }

void QNMoveView::addMonitor()
{
    if (m_monitoring)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void QNMoveView::removeMonitor()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    m_monitoring = false;
}

qreal QNMoveView::parentHeight() const
{
    return parentWidget() ? parentWidget()->height() : kit::screenFlipReference();
}

QRectF QNMoveView::frame() const { return kit::flipRect(QRectF(geometry()), parentHeight()); }

// Rounds to whole pixels, so frame() read back may differ slightly from the rectangle given.
void QNMoveView::setFrame(const QRectF &frame) { setGeometry(kit::flipRect(frame, parentHeight()).toRect()); }

std::pair<QRectF, QPointF> QNMoveView::movedFrame(const QRectF &frame, QPointF offset, const QRectF &bounds)
{
    // The lower bound is applied last, so a frame wider than bounds keeps its left edge inside.
    // With bounds 0 to 100, width 30, left 60 and offset 25, x becomes 70: 10 is applied and 15 is
    // left over.
    const qreal x = std::max(bounds.left(), std::min(frame.left() + offset.x(), bounds.right() - frame.width()));
    const qreal y = std::max(bounds.top(), std::min(frame.top() + offset.y(), bounds.bottom() - frame.height()));
    const QRectF moved(x, y, frame.width(), frame.height());
    return {moved, QPointF(offset.x() - (x - frame.left()), offset.y() - (y - frame.top()))};
}

QPointF QNMoveView::move(QPointF offset)
{
    // m_visableRect has to be set first: while it is null, the clamp puts the view at the origin.
    const auto [moved, rest] = movedFrame(frame(), offset, m_visableRect);
    setFrame(moved);
    update();
    if (moveHander)
        moveHander(this, moved);
    return rest;
}

QPointF QNMoveView::inMoveView(QPointF globalPos) const
{
    QWidget *view = moveView();
    return kit::flipPoint(view->mapFromGlobal(globalPos), view->height());
}

void QNMoveView::mouseDown(QPointF globalPos)
{
    if (m_moveEnable)
        m_lastPos = inMoveView(globalPos);
}

void QNMoveView::mouseDragged(QPointF globalPos)
{
    if (m_moveEnable)
        move(inMoveView(globalPos) - m_lastPos);
}

void QNMoveView::mouseUp(QPointF globalPos) { mouseDragged(globalPos); }

bool QNMoveView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The filter sees every event of the application; the cast below is valid only for these
    // types.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *target = qobject_cast<QWidget *>(watched);
    // Only left-button events count: a press or release of the left button, a move while it is held.
    const bool left = type == QEvent::MouseMove ? bool(mouse->buttons() & Qt::LeftButton)
                                                : mouse->button() == Qt::LeftButton;
    // Qt also delivers mouse events to QWindow objects; the failed cast lets those through.
    if (!m_moveEnable || !left || !target || target->window() != window())
        return false;
    if (!rect().contains(mapFromGlobal(mouse->globalPosition()).toPoint()))
        return false;
    if (type == QEvent::MouseButtonPress)
        mouseDown(mouse->globalPosition());
    else if (type == QEvent::MouseMove)
        mouseDragged(mouse->globalPosition());
    else
        mouseUp(mouse->globalPosition());
    // Consumes the event, so a button under the pointer gets no click from a drag.
    return true;
}

} // namespace zv
