/*
 * Creates a frameless window whose whole area is one faint white tint.
 */
#include "ui/controls/EmptyWindow.h"

#include <QPainter>

namespace zv {

EmptyWindow *EmptyWindow::emptyWindow() { return new EmptyWindow; }

EmptyWindow::EmptyWindow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(480, 270);
}

void EmptyWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode replaces the pixels instead of blending, so repeated paints do not build up the
    // tint.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), QColor(255, 255, 255, 26)); // white at alpha 0.1
}

} // namespace zv
