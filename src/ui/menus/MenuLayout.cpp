/*
 * Turns a menu list into row and header frames, and a panel size into a place on the screen.
 * layoutMenu runs twice over the list: the first pass finds the width and height, the second
 * places elements downward from that height. Both passes must skip the same records and add the
 * same gaps, or the frames no longer fill the document. placeMenu then takes the resulting panel
 * size together with the anchor and the screen.
 */
#include "ui/menus/MenuLayout.h"

#include "ui/menus/MenuMetrics.h"

#include <algorithm>

namespace zv::menu {

std::size_t rowCount(const MenuItems &items)
{
    std::size_t n = 0;
    for (const MenuRecordPtr &r : items) {
        if (!r)
            continue;
        n += r->isGroup ? (r->subItems ? r->subItems->size() : 0) : 1;
    }
    return n;
}

std::size_t headerCount(const MenuItems &items)
{
    return std::size_t(std::count_if(items.begin(), items.end(), [](const MenuRecordPtr &r) { return r && r->hasItems(); }));
}

Layout layoutMenu(const MenuItems &items, qreal maxWidth, qreal maxHeight, qreal shownWidth)
{
    Layout out;
    // Measure.
    qreal w = 0;
    // Two groups with two and one plain rows give 11 + (34 + 35 + 35) + (4 + 34 + 35) = 188.
    qreal h = kListInsets;
    std::size_t headers = 0;
    auto measureItem = [&](const MenuRecord &item) {
        const QSizeF size = rowSize(item.title, item.subTitle, !item.image.isEmpty(), maxWidth);
        w = std::max(w, size.width());
        h += size.height();
    };
    for (const MenuRecordPtr &r : items) {
        if (!r)
            continue;
        if (!r->isGroup) {
            measureItem(*r);
            continue;
        }
        if (!r->hasItems())
            continue;
        h += kHeaderHeight + (headers > 0 ? kHeaderGap : 0);
        ++headers;
        w = std::max(w, headerWidth(r->groupTitle, maxWidth));
        for (const MenuRecordPtr &item : *r->subItems)
            if (item)
                measureItem(*item);
    }
    out.minWidth = w;
    out.listHeight = h;
    out.panelHeight = std::min({h, maxHeight, kPanelHeightBound});
    // An open panel never shrinks: content 180 wide in a panel shown at 220 stays 220, while a
    // hidden one takes 180.
    out.width = shownWidth >= 0 ? std::min(maxWidth, std::max(w, shownWidth)) : w;

    // Place, from the top down.
    qreal y = h - kListTopInset;
    auto placeItem = [&](const MenuRecordPtr &item, std::int64_t group) {
        // Must equal the height rowSize gave in the first pass; then the last row ends 8 above the
        // bottom.
        const qreal rh = rowHeight(item->subTitle, !item->image.isEmpty(), maxWidth);
        out.rows.push_back({item, group, QRectF(0, y - rh, out.width, rh)});
        y -= rh;
    };
    // The group index is the position in the whole list, so bare, null and empty entries before a
    // group count too.
    for (std::size_t pos = 0; pos < items.size(); ++pos) {
        const MenuRecordPtr &r = items[pos];
        if (!r)
            continue;
        if (!r->isGroup) {
            placeItem(r, kMenuBareItemsGroup);
            continue;
        }
        if (!r->hasItems())
            continue;
        if (!out.headers.empty())
            y -= kHeaderGap;
        y -= kHeaderHeight;
        out.headers.push_back({r, out.headers.empty(), QRectF(0, y, out.width, kHeaderHeight)});
        for (const MenuRecordPtr &item : *r->subItems)
            if (item)
                placeItem(item, std::int64_t(pos));
    }
    return out;
}

qreal keptScrollFromTop(qreal distanceFromTop, qreal listHeight, qreal panelHeight)
{
    // The inner max keeps the upper limit from going below 0, which std::clamp requires. A list of
    // 500 in a panel of 435 scrolls by at most 65.
    return std::clamp(distanceFromTop, qreal(0), std::max(qreal(0), listHeight - panelHeight));
}

QRectF placeMenu(const PlacementInput &in)
{
    const qreal w = std::max({in.panel.width(), in.anchor.width(), in.minWidth});
    const qreal h = in.panel.height();
    qreal cover = 0;
    // A negative cover raises a panel below the anchor: a first row of 35 and an anchor 30 high
    // give -25 - 15 = -40.
    if (in.needCover)
        cover = -(in.hasRows ? (in.firstRowHeight + 15) / 2 : 7.5) - in.anchor.height() / 2;
    // y-up: the anchor's minimum y is its bottom edge.
    const qreal anchorMinY = in.anchor.y();
    const qreal anchorMaxY = in.anchor.y() + in.anchor.height();
    const qreal roomBelow = anchorMinY - in.screen.y();
    // The comparison is strict: a panel of 200 with cover -40 needs more than 160 below, and at
    // exactly 160 it opens upward.
    if (roomBelow > h + cover)
        return QRectF(in.anchor.x(), anchorMinY - h - cover, w, h);
    qreal x = in.anchor.x();
    const qreal screenMaxX = in.screen.x() + in.screen.width();
    // Against the screen's own right edge, so that a panel on a screen right of the primary one is
    // not right-aligned everywhere.
    if (x + w > screenMaxX)
        x = in.anchor.x() + in.anchor.width() - w;
    return QRectF(x, anchorMaxY + cover, w, h);
}

} // namespace zv::menu
