#include "devices/common/FrameView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zv {

std::optional<QRect> aspectFitRect(QSize picture, QSize view)
{
    if (picture.width() <= 0 || picture.height() <= 0 || view.width() <= 0 || view.height() <= 0)
        return std::nullopt;
    const double scale = std::min(double(view.width()) / picture.width(), double(view.height()) / picture.height());
    const int w = std::max(1, int(std::lround(picture.width() * scale)));
    const int h = std::max(1, int(std::lround(picture.height() * scale)));
    return QRect((view.width() - w) / 2, (view.height() - h) / 2, w, h);
}

FrameView::FrameView(QWidget *parent) : QWidget(parent)
{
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
    p.fillRect(rect(), Qt::black);
    const auto target = aspectFitRect(m_frame.size(), size());
    if (!target || m_opacity <= 0)
        return;
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(*target, m_frame);
}

} // namespace zv
