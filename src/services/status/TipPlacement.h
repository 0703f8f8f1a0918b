#pragma once
// Where the status item's tip balloon goes: beside the status item, on the side away from the screen
// edge the tray runs along (under a tray at the top, over one at the bottom, right of one on the left,
// left of one on the right), with its arrow on the side that faces the item, and always wholly on the
// screen's free area (the tray's own strip left out), so that its "OK" can be pressed.
//
// All rectangles in global Qt coordinates (y down), pixels.
#include <QRect>
#include <QSize>

namespace zv {

enum class TipSide { Top, Bottom, Left, Right };

struct TipPlacement {
    QRect frame;                  // the balloon's window, arrow included
    TipSide arrowSide = TipSide::Top; // the window's side that carries the arrow
    int arrowAt = 0;              // the arrow's middle along that side, from the window's left or top
};

// body: the balloon without its arrow; arrow: how far the arrow reaches out of it. screen: the frame of
// the screen the item is on; available: that screen's free area.
TipPlacement placeTip(const QRect &statusItem, const QRect &screen, const QRect &available, QSize body, int arrow);

} // namespace zv
