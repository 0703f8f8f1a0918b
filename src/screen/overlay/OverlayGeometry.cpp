/*
 * Computes where the crop rectangle and the overlay's parts go, keeping no state between calls. A
 * handle drag passes through dragEdges and, when a proportion is locked, its result goes to
 * lockEdges together with the edges from before the drag. A typed size takes the separate path of
 * typedCropRect. layoutFor then derives the other rectangles from the finished crop rectangle.
 * Since y grows upwards, a QRectF's top() is the lower edge on screen and its bottom() the upper
 * one.
 */
#include "screen/overlay/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace zv::overlay {

namespace {

// The lower bound wins when the bounds cross, because max is applied last.
float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }
float min3(float a, float b, float c) { return std::min(a, std::min(b, c)); }

} // namespace

QRectF roundedRect(const QRectF &r)
{
    // Position and size are rounded separately, so the far edge can shift: x 0.6 and width 10.6
    // end at 11.2, but give 1 and 11, ending at 12.
    return QRectF(std::nearbyint(r.x()), std::nearbyint(r.y()), std::nearbyint(r.width()), std::nearbyint(r.height()));
}

bool containsPoint(const QRectF &r, const QPointF &p)
{
    // Leaving out the far edges gives a point on the border of two adjoining rectangles to just
    // one of them.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

Edges dragEdges(Grab grab, const Edges &e, float dx, float dy, const QSizeF &F)
{
    const float W = float(F.width()), H = float(F.height());
    Edges n = e;
    // The moving edge stops 20 short of the opposite one: L 100, R 150 and dx 60 give 130, not
    // 160.
    const auto left = [&] { n.L = clampf(e.L + dx, 0, e.R - kMinSide); };
    const auto right = [&] { n.R = std::max(e.L + kMinSide, std::min(e.R + dx, W)); };
    const auto top = [&] { n.T = std::max(e.B + kMinSide, std::min(e.T + dy, H)); };
    const auto bottom = [&] { n.B = clampf(e.B + dy, 0, e.T - kMinSide); };
    switch (grab) {
    case Grab::LT: left(); top(); break;
    case Grab::L: left(); break;
    case Grab::LB: left(); bottom(); break;
    case Grab::RT: right(); top(); break;
    case Grab::R: right(); break;
    case Grab::RB: right(); bottom(); break;
    case Grab::T: top(); break;
    case Grab::B: bottom(); break;
    case Grab::Move: {
        // The shift is limited rather than the edges, which keeps the size: with R 950 in a view
        // 1000 wide, dx 80 becomes 50 for both L and R.
        const float ex = std::max(-e.L, std::min(dx, W - e.R));
        const float ey = std::max(-e.B, std::min(dy, H - e.T));
        n = {e.L + ex, e.B + ey, e.R + ex, e.T + ey};
        break;
    }
    case Grab::None: break;
    }
    return n;
}

QSizeF minSizeForLockScale(const QSizeF &lock)
{
    // The larger scale brings both sides to 20 or more: 16:9 gives max(1.25, 2.22), so 36 x 20
    // after rounding. Both sides of lock must be above zero, here and in maxSizeForLockScale.
    const double k = std::max(20 / lock.width(), 20 / lock.height());
    return {std::nearbyint(lock.width() * k), std::nearbyint(lock.height() * k)};
}

QSizeF maxSizeForLockScale(const QSizeF &lock, const QSizeF &F)
{
    // The smaller scale is the one that fits both ways: 16:9 in 1440 x 900 gives min(90, 100), so
    // 1440 x 810.
    const double k = std::min(F.width() / lock.width(), F.height() / lock.height());
    return {std::nearbyint(lock.width() * k), std::nearbyint(lock.height() * k)};
}

Edges lockEdges(Grab grab, const Edges &o, const Edges &p, const QSizeF &lock, const QSizeF &F)
{
    if (grab == Grab::Move || grab == Grab::None)
        return p;
    const float lw = float(lock.width()), lh = float(lock.height());
    const QSizeF mn = minSizeForLockScale(lock), mx = maxSizeForLockScale(lock, F);
    const float mnw = float(mn.width()), mnh = float(mn.height()), mxw = float(mx.width()), mxh = float(mx.height());
    const float W = float(F.width()), H = float(F.height());
    // The size bounds of each side, by which edge moved.
    const auto wLeft = [&] { return std::max(mnw, min3(o.R - p.L, mxw, o.R)); };
    // The wanted size is capped by the largest locked size and by the room between the fixed edge
    // and the view's border; the minimum is applied last and wins.
    const auto wRight = [&] { return std::max(mnw, min3(p.R - o.L, mxw, W - o.L)); };
    const auto hTop = [&] { return std::max(mnh, min3(p.T - o.B, mxh, H - o.B)); };
    const auto hBottom = [&] { return std::max(mnh, min3(o.T - p.B, mxh, o.T)); };

    float k = 0;
    switch (grab) {
    // A corner drag takes the smaller scale, so that neither side outgrows the drag: 320 x 90 at
    // 16:9 gives min(20, 10), so 160 x 90.
    case Grab::LT: k = std::min(wLeft() / lw, hTop() / lh); break;
    case Grab::L: k = wLeft() / lw; break;
    case Grab::LB: k = std::min(wLeft() / lw, hBottom() / lh); break;
    case Grab::RT: k = std::min(wRight() / lw, hTop() / lh); break;
    case Grab::R: k = wRight() / lw; break;
    case Grab::RB: k = std::min(wRight() / lw, hBottom() / lh); break;
    case Grab::T: k = hTop() / lh; break;
    case Grab::B: k = hBottom() / lh; break;
    default: break;
    }
    const float w = std::nearbyint(lw * k), h = std::nearbyint(k * lh);
    Edges n = o;
    switch (grab) {
    case Grab::LT: n.L = o.R - w; n.T = o.B + h; break;
    // The upper edge stays in place until the height no longer fits below it; then B rests at 0
    // and T rises. With o.T 100 and h 120 the result is B 0, T 120.
    case Grab::L: n.L = o.R - w; n.B = std::max(0.f, o.T - h); n.T = n.B + h; break;
    case Grab::LB: n.L = o.R - w; n.B = o.T - h; break;
    case Grab::RT: n.R = o.L + w; n.T = o.B + h; break;
    case Grab::R: n.R = o.L + w; n.B = std::max(0.f, o.T - h); n.T = n.B + h; break;
    case Grab::RB: n.R = o.L + w; n.B = o.T - h; break;
    // Anchored on the dragged edge, not the opposite one: T keeps its dragged place and B follows
    // from the height. The width grows leftwards from the right edge until L reaches 0.
    case Grab::T: n.L = std::max(0.f, o.R - w); n.R = n.L + w; n.B = p.T - h; n.T = p.T; break;
    case Grab::B: n.L = std::max(0.f, o.R - w); n.R = n.L + w; n.B = p.B; n.T = p.B + h; break;
    default: break;
    }
    return n;
}

QRectF typedCropRect(const QRectF &current, const QSizeF &typed, const QSizeF &F, const QSizeF &lock)
{
    const Edges e = Edges::of(current);
    const float W = float(F.width()), H = float(F.height());
    float w = 0, h = 0;
    // The default QSizeF is -1 x -1, which counts as empty and so means no lock.
    if (lock.isEmpty()) {
        w = clampf(float(typed.width()), kMinSide, W);
        h = clampf(float(typed.height()), kMinSide, H);
    } else {
        const QSizeF mn = minSizeForLockScale(lock), mx = maxSizeForLockScale(lock, F);
        float k;
        // An unchanged width means that the height was typed, and it sets the scale. Otherwise the
        // width does and the typed height is ignored: 320 at 16:9 gives scale 20, so 320 x 180.
        if (std::abs(typed.width() - current.width()) <= 0.1) {
            h = std::max(float(mn.height()), std::min(float(typed.height()), std::min(float(mx.height()), e.T)));
            k = h / float(lock.height());
        } else {
            w = std::max(float(mn.width()), std::min(float(typed.width()), std::min(float(mx.width()), e.R)));
            k = w / float(lock.width());
        }
        w = float(lock.width()) * k;
        h = float(lock.height()) * k;
    }
    const float dw = w - float(current.width()), dh = h - float(current.height());
    // Half of the change on the low side first, the rest on the high side, and what the high side could
    // not take back to the low side.
    const float L1 = clampf(e.L - dw / 2, 0, e.R - kMinSide);
    // Example for the x axis: 850..950 in a view 1000 wide, typed width 300, so dw is 200. L1 is
    // 750, leaving dw1 100; R1 stops at 1000 and takes 50 of it; L2 gives the other 50 to the low
    // side, 700. The result is 700..1000.
    const float B1 = clampf(e.B - dh / 2, 0, e.T - kMinSide);
    const float dw1 = dw - (e.L - L1), dh1 = dh - (e.B - B1);
    const float R1 = std::max(L1 + kMinSide, std::min(e.R + dw1, W));
    const float T1 = std::max(B1 + kMinSide, std::min(e.T + dh1, H));
    const float L2 = clampf(L1 - (dw1 - (R1 - e.R)), 0, R1 - kMinSide);
    const float B2 = clampf(B1 - (dh1 - (T1 - e.T)), 0, T1 - kMinSide);
    return QRectF(L2, B2, R1 - L2, T1 - B2);
}

SelectRectLayout layoutFor(const QRectF &c, const QSizeF &F, const LayoutMetrics &m)
{
    SelectRectLayout out;
    const qreal W = F.width(), H = F.height();
    out.cropView = c.adjusted(-2, -2, 2, 2);

    // The dimming starts one point outside c, and the side strips span only the height between the
    // other two, so the strips don't overlap.
    const qreal y0 = std::max<qreal>(0, c.y() - 1), x0 = std::max<qreal>(0, c.x() - 1);
    const qreal xr = c.right() + 1, yt = c.bottom() + 1;
    out.topView = QRectF(0, 0, W, y0);
    out.leftView = QRectF(0, y0, x0, yt - y0);
    out.rightView = QRectF(xr, y0, W - xr, yt - y0);
    out.bottomView = QRectF(0, yt, W, H - yt);

    const QSizeF q = m.qualitySize;
    const QRectF b = out.cropView;
    const qreal qx = std::max<qreal>(0, std::min(b.x(), W - q.width()));
    // The label sits above the crop area if there is more room than its height, else just inside
    // the upper edge. With H 900 and a height of 24, c.bottom() at 876 already puts it inside.
    const qreal qy = (H - c.bottom() > q.height()) ? b.bottom() : b.bottom() - q.height();
    out.qualityView = QRectF(QPointF(qx, qy), q);
    out.qualityText = QString::asprintf("%.0fx%.0f", c.width(), c.height());

    // The order must match Grab from LT to B, since handles are indexed by it. The upper handles
    // use c.bottom() because y grows upwards.
    const QPointF anchors[kHandleCount] = {
        {c.left(), c.bottom()}, {c.left(), c.center().y()}, {c.left(), c.top()},
        {c.right(), c.bottom()}, {c.right(), c.center().y()}, {c.right(), c.top()},
        {c.center().x(), c.bottom()}, {c.center().x(), c.top()},
    };
    const QSizeF hs(kHandleSide, kHandleSide);
    for (int i = 0; i < kHandleCount; ++i)
        out.handles[i] = QRectF(anchors[i] - QPointF(hs.width() / 2, hs.height() / 2), hs);
    out.moveView = QRectF(c.center() - QPointF(m.moveSize.width() / 2, m.moveSize.height() / 2), m.moveSize);

    const qreal w1 = m.noticeWide + 30, w2 = m.noticeNarrow + 30;
    // A text 200 wide gives w1 230, so one line needs a crop area wider than 280.
    const bool oneLine = c.width() > w1 + 50;
    const qreal nw = oneLine ? w1 : w2, nh = oneLine ? 25 : 40;
    // The notice ends at the crop area's right edge, but never starts left of the view.
    const qreal nr = std::max(nw, std::min(c.right(), W));
    const qreal ny = (H - c.bottom() > nh) ? c.bottom() : c.bottom() - nh;
    out.windowAlertView = QRectF(nr - nw, ny, nw, nh);
    return out;
}

} // namespace zv::overlay
