/*
 * Paints a rounded, antialiased fill, for the panel itself and for other views through the shared
 * fillRounded().
 */
#include "ui/base/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace zv::kit {

RoundedPanel::RoundedPanel(QColor fill, qreal radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius)
{
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    fillRounded(p, QRectF(rect()), m_radius, m_fill);
}

void fillRounded(QPainter &p, const QRectF &rect, qreal radius, const QColor &fill)
{
    // Saving and restoring keeps the caller's render hints unchanged, while its opacity and
    // transform still apply to the fill.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, fill);
    p.restore();
}

} // namespace zv::kit
