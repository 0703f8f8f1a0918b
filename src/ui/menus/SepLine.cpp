/*
 * Paints a separator as one filled, antialiased shape in the colour its constructor was given, and
 * nothing when that colour is fully transparent.
 */
#include "ui/menus/SepLine.h"

#include <QPainter>

#include <algorithm>

namespace zv {

SepLine::SepLine(QWidget *parent) : SepLine(Qt::transparent, parent) {}

SepLine::SepLine(const QColor &fill, QWidget *parent) : QWidget(parent), m_fill(fill)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void SepLine::paintEvent(QPaintEvent *)
{
    if (m_fill.alpha() == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    // Qt limits a corner radius to half the side, so a 200 by 2 line gets fully round ends.
    const qreal radius = std::min(width(), height());
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

WhiteSepLine::WhiteSepLine(QWidget *parent) : SepLine(QColor::fromRgbF(1, 1, 1, 0.87), parent) {}

BlackSepLine::BlackSepLine(QWidget *parent) : SepLine(QColor::fromRgbF(0, 0, 0, 0.87), parent) {}

} // namespace zv
