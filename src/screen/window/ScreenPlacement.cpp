/*
 * Places a panel beside the crop by trying positions in a fixed order and taking the first with
 * strictly more room than the panel plus a 5-point gap, then pushes the result into the window.
 * Because y grows upward, a frame below the crop has the smaller y. settingPanelFrame takes the
 * width from the current frame and the height from its argument.
 */
#include "screen/window/ScreenPlacement.h"

#include <algorithm>

namespace zv {

namespace {
constexpr double kGap = 5;
constexpr double kPanelBase = 165;

QRectF clampInto(QRectF r, const QSizeF &window)
{
    // For a rectangle larger than the window the inner limit is negative, and the outer max pins
    // it to 0.
    r.moveTo(std::max(0.0, std::min(r.x(), window.width() - r.width())),
             std::max(0.0, std::min(r.y(), window.height() - r.height())));
    return r;
}
} // namespace

double settingPanelHeight(double s, bool picked, const PanelParts &parts)
{
    // With rows of 42 and 34, a side above 720 gives 199 when picked and 165 otherwise; up to 720
    // gives 165 and 157.
    if (s > 720)
        return picked ? kPanelBase + parts.timerHeight : kPanelBase;
    return picked ? kPanelBase : kPanelBase - parts.extendHeight + parts.timerHeight;
}

QRectF settingPanelFrame(const QRectF &c, const QSizeF &window, const QRectF &current, double H)
{
    const double pW = current.width();
    const double W = window.width(), Hw = window.height();
    QRectF r = current;
    if (c.y() > H + kGap)
        r = {c.right() - pW - kGap, c.y() - H - kGap, pW, H};
    else if (c.x() > pW + kGap)
        r = {c.x() - pW - kGap, c.y() + kGap, pW, H};
    else if (W - c.right() > pW + kGap)
        r = {c.right() + kGap, c.y() + kGap, pW, H};
    else if (c.height() > H + kGap && c.width() > pW + kGap)
        r = {c.right() - pW - kGap, c.y() + kGap, pW, H};
    else if (Hw - (c.y() + c.height()) > H + kGap)
        r = {c.right() - pW - kGap, c.y() + c.height() + kGap, pW, H};
    return clampInto(r, window);
}

std::optional<QRectF> controlWindowFrame(const QRectF &c, const QSizeF &window, const QSizeF &control, bool recordWindow)
{
    const double W = window.width(), Hw = window.height();
    const double cw = control.width(), ch = control.height();
    const double r = std::min(c.x() + c.width(), W);
    const double y0 = std::max(c.y(), 0.0);
    const double maxY = c.y() + c.height();
    QRectF f;
    // A crop at y 100 with a control 40 high passes, since 100 > 45, and puts the control at y 55.
    if (c.y() > ch + kGap)
        f = {r - cw - kGap, c.y() - ch - kGap, cw, ch};
    else if (Hw - maxY > ch + kGap)
        f = {r - cw - kGap, maxY + kGap, cw, ch};
    else if (c.x() > cw + kGap)
        f = {c.x() - cw - kGap, y0 + kGap, cw, ch};
    else if (W - (c.x() + c.width()) > cw + kGap)
        f = {r + kGap, y0 + kGap, cw, ch};
    else if (c.height() > ch + kGap && c.width() > cw + kGap && recordWindow)
        f = {r - cw - kGap, y0 + kGap, cw, ch};
    else
        return std::nullopt;
    return clampInto(f, window);
}

} // namespace zv
