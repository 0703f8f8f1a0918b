#pragma once
// Where the settings panel and the recording control window sit beside the crop rectangle.
//
// All rectangles in points, y up, in the coordinates of the screen window's content (origin at its
// bottom-left corner); `window` is that content's size. Comparisons are strict. The panel tries below,
// left, right, inside, above and is then kept inside the window; the control window tries below, above,
// left, right and, for a picked window recorded as a window, inside; it is kept on the window as well,
// so its stop and pause buttons can always be reached.
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zv {

struct PanelParts {
    double extendHeight = 0; // eH: the quality and record-type row
    double timerHeight = 0;  // tH: the row of small buttons
};

// The panel's height for the shorter crop side in pixels and whether a window is picked.
double settingPanelHeight(double shorterSidePixels, bool windowPicked, const PanelParts &parts);

// The panel's new frame; `current` is kept when no side has room.
QRectF settingPanelFrame(const QRectF &crop, const QSizeF &window, const QRectF &current, double height);

// The control window's frame in the same coordinates, or none when it cannot be shown.
std::optional<QRectF> controlWindowFrame(const QRectF &crop, const QSizeF &window, const QSizeF &control,
                                         bool recordWindow);

} // namespace zv
