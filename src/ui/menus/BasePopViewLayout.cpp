/*
 * Derives the face's title frame, alignment, selected index and menu records from plain values,
 * with no widget involved.
 */
#include "ui/menus/BasePopViewLayout.h"

#include <algorithm>

namespace zv::dropdown {

QRectF titleFrame(std::size_t itemCount, const QSizeF &face)
{
    // With an arrow the title ends 14 short of the right edge, without one 5: a face 120 wide
    // gives widths of 101 and 110.
    const qreal inset = showsArrow(itemCount) ? 19 : 10;
    return QRectF(5, (face.height() - 25) / 2, face.width() - inset, 25);
}

Qt::Alignment titleAlignment(int alignment, std::size_t itemCount)
{
    if (alignment != kAutomaticAlignment)
        return Qt::Alignment(alignment);
    return (itemCount < 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}

// With no items, itemCount - 1 wraps to the largest number, so index comes back unchanged.
std::size_t clampedIndex(std::size_t index, std::size_t itemCount) { return std::min(index, itemCount - 1); }

MenuItems recordsFor(const QStringList &items, const QStringList &subItems, const QStringList &images, std::size_t selected)
{
    MenuItems records;
    records.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Shorter second-line or image lists are allowed; missing entries become empty.
        const QString sub = i < subItems.size() ? subItems[i] : QString();
        const QString image = i < images.size() ? images[i] : QString();
        records.push_back(itemForTitle(items[i], sub, std::size_t(i) == selected, image));
    }
    return records;
}

} // namespace zv::dropdown
