#pragma once
// The pop-up menu's layout and placement rules, as pure functions in the kit's y-up frame (origin at
// the bottom left; see ui/base/KitGeometry.h). PopMenu applies the results to its views.
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

#include "ui/menus/PopMenu+Data.h"

namespace zv::menu {

struct RowSlot {
    MenuRecordPtr record;
    std::int64_t groupIndex = kMenuBareItemsGroup; // position of its group record, -1 for bare items
    QRectF frame;                                   // in the list's document, y-up
};

struct HeaderSlot {
    MenuRecordPtr group;
    bool disableSepLine = false; // the first header shows no separator line
    QRectF frame;
};

struct Layout {
    qreal minWidth = 0;      // the widest row or header
    qreal width = 0;         // the document's and the panel's width
    qreal listHeight = 0;    // H: the document's height
    qreal panelHeight = 0;   // V = min(H, maxHeight, 435)
    std::vector<RowSlot> rows;
    std::vector<HeaderSlot> headers;
};

// Counts of row and header views a list needs (a header per group with items).
std::size_t rowCount(const MenuItems &items);
std::size_t headerCount(const MenuItems &items);

// Measures and places a list. shownWidth is the panel's current width when it is on screen (the open
// panel only widens, up to maxWidth), or a negative number when it is hidden.
Layout layoutMenu(const MenuItems &items, qreal maxWidth, qreal maxHeight, qreal shownWidth = -1);

// The scroll distance of the list from its top (Qt's vertical scroll value) that keeps the top of the
// visible part where it was: distanceFromTop clamped into [0, H - V].
qreal keptScrollFromTop(qreal distanceFromTop, qreal listHeight, qreal panelHeight);

struct PlacementInput {
    QRectF anchor;       // the anchor's rectangle on the screens, y-up
    QRectF screen;       // the visible frame of the screen of the anchor's window, y-up
    QSizeF panel;        // the panel's current size (its height from the layout)
    qreal minWidth = 0;
    bool needCover = false;
    bool hasRows = false;
    qreal firstRowHeight = 0;
};

// The panel's frame on the screens (y-up): below the anchor when there is room (raised over it with
// needCover), else above it; a panel opening upward that would pass the screen's right edge is
// right-aligned with the anchor.
QRectF placeMenu(const PlacementInput &in);

} // namespace zv::menu
