/*
 * Connects the bar rules in LevelBars to a widget: width sets the bar count, values go into the
 * model, and painting asks the model for each rectangle. The count must be current before values
 * are stored, because the model cuts them to it.
 */
#include "ui/controls/GraphView.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

GraphView::GraphView(QWidget *parent) : QWidget(parent) { reloadViews(); }

void GraphView::reloadViews() { setStep(kit::LevelBars::stepForWidth(width())); }

void GraphView::setStep(unsigned step)
{
    // Repaints only when the count really changed. Going from width 70 to 35 leaves 5 bars of 10,
    // and widening again does not bring dropped values back.
    if (m_bars.setStep(step))
        update();
}

void GraphView::setItems(const std::vector<float> &items)
{
    reloadViews(); // a graph not shown yet has had no resize event
    m_bars.setItems(items);
    update();
}

void GraphView::addValue(float value)
{
    reloadViews();
    m_bars.addValue(value);
    update();
}

std::vector<QRectF> GraphView::views() const
{
    std::vector<QRectF> bars;
    bars.reserve(m_bars.step());
    for (unsigned i = 0; i < m_bars.step(); ++i)
        bars.push_back(m_bars.barRect(i, height()));
    return bars;
}

void GraphView::resizeEvent(QResizeEvent *event)
{
    reloadViews();
    QWidget::resizeEvent(event);
}

void GraphView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border(Qt::white);
    border.setAlphaF(0.5f);
    p.setPen(QPen(border, 0.5));
    p.setBrush(Qt::white);
    for (const QRectF &bar : views())
        p.drawRoundedRect(bar, bar.width() / 2, bar.width() / 2);
}

} // namespace zv
