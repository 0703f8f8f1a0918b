#pragma once
// The drop-down selector's rules as pure functions (y-up geometry inside the face, see
// ui/base/KitGeometry.h).
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <cstddef>

#include "ui/menus/PopMenu+Data.h"

namespace zv::dropdown {

inline constexpr int kAutomaticAlignment = -1;

// The title label's frame: (5, (H - 25) / 2, W - 19, 25) with an arrow (two or more items), else
// W - 10 wide.
QRectF titleFrame(std::size_t itemCount, const QSizeF &face);
// The arrow shows only when there is a choice (two or more items).
inline bool showsArrow(std::size_t itemCount) { return itemCount >= 2; }
// alignment -1 is automatic: centred for fewer than two items, left-aligned otherwise; any other value
// is a Qt::Alignment used as given.
Qt::Alignment titleAlignment(int alignment, std::size_t itemCount);
// min(index, count - 1) on unsigned numbers: clamped to the last item, unchanged with no items.
std::size_t clampedIndex(std::size_t index, std::size_t itemCount);
// The face's button takes clicks only with at least one item and while enabled.
inline bool buttonEnabled(std::size_t itemCount, bool enabled) { return enabled && itemCount > 0; }
// One item record per title: the second line and image at the same position when there is one,
// ticked exactly at selected.
MenuItems recordsFor(const QStringList &items, const QStringList &subItems, const QStringList &images,
                     std::size_t selected);

} // namespace zv::dropdown
