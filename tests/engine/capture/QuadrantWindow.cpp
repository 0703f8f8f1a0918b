/*
 * Paints one solid colour or four quadrants, and foretells the colour at a point by the same rule,
 * so tests can compare captured pixels with it. Painting and foretelling both read m_solid and
 * split at half the size, so a change to one must be made in the other. Construction runs the
 * event loop until the window is exposed.
 */
#include "QuadrantWindow.h"

#include <QPainter>
#include <QWindow>

#include <cstdlib>

#include "support/EventLoop.h"

namespace zv::test {

QuadrantWindow::QuadrantWindow(QRect geometry, QColor solid) : m_solid(solid)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
    show();
    waitUntil([this] { return isVisible() && windowHandle() && windowHandle()->isExposed(); }, 10);
    spin(0.2);
}

QColor QuadrantWindow::colorAt(QPoint p) const
{
    if (m_solid.isValid())
        return m_solid;
    const bool right = p.x() >= width() / 2, bottom = p.y() >= height() / 2;
    return bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
}

void QuadrantWindow::setSolid(QColor c)
{
    m_solid = c;
    repaint();
}

void QuadrantWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_solid.isValid()) {
        p.fillRect(rect(), m_solid);
        return;
    }
    // Halves round down and the right and bottom parts take the rest: a width of 5 splits into 2
    // and 3, so x = 2 is already right, as in colorAt().
    const int w = width() / 2, h = height() / 2;
    p.fillRect(0, 0, w, h, kTopLeft);
    p.fillRect(w, 0, width() - w, h, kTopRight);
    p.fillRect(0, h, w, height() - h, kBottomLeft);
    p.fillRect(w, h, width() - w, height() - h, kBottomRight);
}

// Each channel is compared by itself, the limit included; alpha is ignored.
bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace zv::test
