#pragma once
// Where a window of its own opens when its caller gives no place: in the middle of the available area of
// the screen that holds `near` (the pointer, say), or of the primary screen. A window that was never
// placed leaves the choice to the window manager, which may put it in a corner, and again each time
// it is mapped anew (a change of its stay-on-top flag maps it anew).
//
//   kit::placeNewWindow(settingsWindow, QCursor::pos());
//   settingsWindow->show();
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace zv::kit {

// The top-left corner of a window of `size` centred in `available` (kept inside it when larger).
QPoint centeredOrigin(QSize size, const QRect &available);
// Moves the (top-level) widget to the middle of the screen at `near`, unless it has a place already
// (its caller moved it, or it was placed here before): call it before each show.
void placeNewWindow(QWidget *window, QPoint near);

} // namespace zv::kit
