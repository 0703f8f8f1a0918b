#pragma once
// The one conversion between the kit's geometry frame and Qt's.
//
// Every layout and placement rule of the kit is written, computed and tested in a y-up frame whose
// origin is the bottom-left corner (of a parent view, or of the primary screen for screen positions).
// Qt places widgets and windows in a y-down frame whose origin is the top-left corner. The rules stay
// pure functions over QRectF/QPointF in the y-up frame; the thin widget code converts at the last step:
//
//   inside a parent of height H:   qtRect = flipRect(rule(...), H)          (and back: flipRect(qtRect, H))
//   on the screens:                qtGlobal = screenRectToQt(rule(...));     specRect = screenRectFromQt(g)
//
// flipRect is its own inverse, so one function serves both directions.
#include <QPointF>
#include <QRect>
#include <QRectF>

class QWidget;

namespace zv::kit {

// Mirrors a rectangle's vertical position inside a frame whose bottom edge (y-up) or height (y-down)
// is reference: y' = reference - y - height. x and the size are kept.
QRectF flipRect(const QRectF &rect, qreal reference);
// The same for a point: y' = reference - y.
QPointF flipPoint(const QPointF &point, qreal reference);

// The reference of the screen frame: the y-down coordinate of the primary screen's bottom edge, so that
// the y-up origin sits at the primary screen's bottom-left corner. 0 without screens.
qreal screenFlipReference();
// Global Qt rectangle (y-down, origin top-left of the desktop) <-> y-up screen rectangle.
QRectF screenRectFromQt(const QRectF &qtGlobal);
QRectF screenRectToQt(const QRectF &screenRect);

// The y-up visible frame (available geometry) of the screen that holds a widget's window; an empty
// rectangle when the widget has no screen.
QRectF visibleScreenFrameOf(const QWidget *widget);
// A widget's rectangle (its own bounds) in y-up screen coordinates.
QRectF screenRectOfWidget(const QWidget *widget);

} // namespace zv::kit
