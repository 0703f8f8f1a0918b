/*
 * Turns pointer positions into a value and the value back into track and knob rectangles, both
 * through one SliderGeometry built afresh from the current size. That geometry works with y
 * upwards, so rectangles are flipped for painting and vertical pointer positions are flipped on
 * input. The three mouse handlers share track(), which stores value and phase before it calls the
 * block.
 */
#include "ui/controls/ProgressView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/base/KitGeometry.h"

namespace zv {

ProgressView::ProgressView(QWidget *parent) : QWidget(parent)
{
}

kit::SliderGeometry ProgressView::geometry() const
{
    return kit::SliderGeometry(QSizeF(size()), kTrackThickness, QSizeF(kKnobSize, kKnobSize), isVertical());
}

QRectF ProgressView::toQt(const QRectF &upRect) const { return kit::flipRect(upRect, height()); }

QRectF ProgressView::leftFrame() const { return toQt(geometry().layout(m_value).filled); }
QRectF ProgressView::rightFrame() const { return toQt(geometry().layout(m_value).rest); }
QRectF ProgressView::barFrame() const { return toQt(geometry().layout(m_value).knob); }

void ProgressView::setCurrentValue(float value)
{
    m_value = kit::clampUnit(value);
    update();
}

void ProgressView::setIsVertical(bool vertical)
{
    m_vertical = vertical;
    // From now on the widget's shape no longer decides the direction, even if it is resized.
    m_verticalSet = true;
    update();
}

void ProgressView::changeEvent(QEvent *event)
{
    // The opacity depends on the enabled state, so a change needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void ProgressView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    auto pill = [&p](const QRectF &r, const QColor &c) {
        // Half the shorter side rounds the ends fully in either direction.
        const qreal radius = std::min(r.width(), r.height()) / 2;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, c);
    };
    QColor rest(Qt::white);
    rest.setAlphaF(0.3f);
    pill(rightFrame(), rest);
    pill(leftFrame(), Qt::white);
    const QRectF knob = barFrame();
    QPainterPath circle;
    circle.addRoundedRect(knob, knob.height() / 2, knob.height() / 2);
    // Drawn last so the knob covers the joint between the two track parts.
    p.fillPath(circle, Qt::white);
}

void ProgressView::track(QMouseEvent *event, ProgressViewState state)
{
    if (!isEnabled())
        return;
    const QPointF pos = event->position();
    // Measures from the bottom when vertical: in a slider 120 high, a pointer at y 30 is 90 along,
    // so moving up raises the position.
    const qreal along = isVertical() ? height() - pos.y() : pos.x();
    setCurrentValue(geometry().valueAt(along));
    m_state = state;
    if (m_valueHander) {
        // The block may free the window that holds this slider: call a copy, touch nothing afterwards.
        const ValueHander hander = m_valueHander;
        hander(m_value, m_state);
    }
}

void ProgressView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    track(event, ProgressViewState::MouseDown);
}

void ProgressView::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no single button, so the set of held buttons is tested; press and release
    // test the one that changed.
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    event->accept();
    track(event, ProgressViewState::Dragged);
}

void ProgressView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // The released position is applied too, so the block receives the final value with MouseUp.
    // Nothing may follow this call, since the block may have freed the slider.
    track(event, ProgressViewState::MouseUp);
}

} // namespace zv
