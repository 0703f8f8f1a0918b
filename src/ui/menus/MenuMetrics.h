#pragma once
// Sizes of pop-up menu rows and headers, from their texts alone (before any view exists), in the
// kit's points. The text is measured by zv::kit::textMeasurer() in the kit's face: row titles at 14,
// second lines and header titles at 12.
//
//   row:    text bound B = maxWidth - 75 with an image, - 50 without; width = max(title, second line)
//           + 50 (+ 25 with an image); height = second line's height + 38, or 35 without one
//   header: 35 for no title, else the title's width within maxWidth - 35, plus 35; 34 high
#include <QFont>
#include <QSizeF>
#include <QString>

namespace zv::menu {

inline constexpr qreal kRowHeight = 35;        // a row without a second line
inline constexpr qreal kHeaderHeight = 34;
inline constexpr qreal kHeaderGap = 4;         // above every header but the first
inline constexpr qreal kListTopInset = 3;
inline constexpr qreal kListInsets = 11;       // 3 above the first element, 8 below the last
inline constexpr qreal kPanelHeightBound = 435;
inline constexpr qreal kDefaultBound = 400;    // maxWidth and maxHeight after loading

QFont titleFont();    // 14
QFont subTitleFont(); // 12, also the header's

// The text width bound of a row.
qreal textBound(bool needImage, qreal maxWidth);
// sizeForTitle:subTitle:needImage:maxWidth: of a row.
QSizeF rowSize(const QString &title, const QString &subTitle, bool needImage, qreal maxWidth);
// A configured row's height: 35 without a second line, else its height within the row's bound + 38.
qreal rowHeight(const QString &subTitle, bool hasImage, qreal maxWidth);
// widthForTitle:maxWidth: of a header; a null title is 35.
qreal headerWidth(const QString &title, qreal maxWidth);

} // namespace zv::menu
