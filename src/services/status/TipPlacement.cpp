#include "services/status/TipPlacement.h"

#include <algorithm>

namespace zv {

namespace {

constexpr int kArrowInset = 14; // the arrow keeps this far from the balloon's corners

int clampInto(int origin, int length, int low, int high)
{
    return std::max(low, std::min(origin, high + 1 - length));
}

} // namespace

TipPlacement placeTip(const QRect &item, const QRect &screen, const QRect &available, QSize body, int arrow)
{
    // The tray runs along the edge whose strip the free area leaves out (a window manager keeps it
    // free), else along the screen edge nearest to the item.
    int toTop = item.top() - screen.top(), toBottom = screen.bottom() - item.bottom();
    int toLeft = item.left() - screen.left(), toRight = screen.right() - item.right();
    if (available.isValid() && !available.isEmpty()) {
        const bool top = available.top() > screen.top(), bottom = available.bottom() < screen.bottom();
        const bool left = available.left() > screen.left(), right = available.right() < screen.right();
        if (top + bottom + left + right == 1) {
            toTop = top ? -1 : toTop;
            toBottom = bottom ? -1 : toBottom;
            toLeft = left ? -1 : toLeft;
            toRight = right ? -1 : toRight;
        }
    }
    const int nearest = std::min({toTop, toBottom, toLeft, toRight});
    TipPlacement t;
    const QPoint c = item.center();
    if (nearest == toTop || nearest == toBottom) {
        t.arrowSide = nearest == toTop ? TipSide::Top : TipSide::Bottom;
        const QSize size(body.width(), body.height() + arrow);
        const int y = t.arrowSide == TipSide::Top ? item.bottom() + 1 : item.top() - size.height();
        t.frame = QRect(QPoint(c.x() - size.width() / 2, y), size);
    } else {
        t.arrowSide = nearest == toLeft ? TipSide::Left : TipSide::Right;
        const QSize size(body.width() + arrow, body.height());
        const int x = t.arrowSide == TipSide::Left ? item.right() + 1 : item.left() - size.width();
        t.frame = QRect(QPoint(x, c.y() - size.height() / 2), size);
    }
    const QRect area = available.isValid() && !available.isEmpty() ? available : screen;
    t.frame.moveTo(clampInto(t.frame.x(), t.frame.width(), area.left(), area.right()),
                   clampInto(t.frame.y(), t.frame.height(), area.top(), area.bottom()));
    // The arrow points at the item as far as the balloon's side reaches.
    const bool across = t.arrowSide == TipSide::Top || t.arrowSide == TipSide::Bottom;
    const int length = across ? t.frame.width() : t.frame.height();
    const int at = across ? c.x() - t.frame.x() : c.y() - t.frame.y();
    t.arrowAt = std::clamp(at, std::min(kArrowInset, length / 2), std::max(length / 2, length - kArrowInset));
    return t;
}

} // namespace zv
