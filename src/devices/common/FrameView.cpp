/*
 * Places a picture inside a view and paints it there. The setters store the new state and ask for
 * a repaint; paintEvent works out the rectangle afresh from the current sizes, so a resized view
 * needs no further step.
 */
#include "devices/common/FrameView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zv {

std::optional<QRect> aspectFitRect(QSize picture, QSize view)
{
    // Sizes are checked before any division: a picture or view without area has no aspect.
    if (picture.width() <= 0 || picture.height() <= 0 || view.width() <= 0 || view.height() <= 0)
        return std::nullopt;
    const float a = float(picture.width()) / float(picture.height());
    const float v = float(view.width()) / float(view.height());
    // The side that limits the fit keeps the view's full length. A 400x200 picture in a 300x300
    // view has a = 2 above v = 1, so w stays 300, h becomes 150, and the result starts at (0, 75).
    double w = view.width(), h = view.height();
    if (a > v)
        h = w / double(a);
    else
        w = h * double(a);
    const int iw = int(w), ih = int(h); // whole pixels, truncated
    if (iw <= 0 || ih <= 0)
        return std::nullopt;
    // In the default rounding mode a half goes to the even pixel: 5 spare pixels give 2.5, placed
    // at 2.
    return QRect(int(std::nearbyint((view.width() - iw) * 0.5)), int(std::nearbyint((view.height() - ih) * 0.5)), iw, ih);
}

FrameView::FrameView(QWidget *parent) : QWidget(parent)
{
    // Qt skips clearing the background, which holds only while paintEvent fills the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrameView::setFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void FrameView::setOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void FrameView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Filled before the opacity is set, so the black itself stays opaque.
    p.fillRect(rect(), Qt::black);
    const auto target = aspectFitRect(m_frame.size(), size());
    if (!target || m_opacity <= 0)
        return;
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(*target, m_frame);
}

} // namespace zv
