#pragma once
// The message bubble's sizing and placement, free of windows.
//
// Sizing: the text is measured in the kit face at 14 (see TextMeasurer.h) wrapped at 300 points; the
// bubble keeps its margins around the text field (its width minus the field's) and becomes
// margins + measured width + 4 wide (margins + 4 without text), keeping its centre and its height.
// Placement: under a view, top edge on the view's bottom edge, centred on it, in y-up screen
// coordinates.
#include <QRectF>
#include <QString>

namespace zv::kit {

inline constexpr qreal kBubbleWrapWidth = 300;
inline constexpr int kBubbleFontSize = 14;

// Measured width of a message through the text measurer in force.
qreal bubbleTextWidth(const QString &message);
// The bubble's new frame for a message: frame is its current frame, fieldWidth the text field's width.
QRectF bubbleFrameForText(const QRectF &frame, qreal fieldWidth, qreal measuredWidth);
// The bubble's frame under a view whose screen rectangle (y-up) is viewOnScreen.
QRectF bubbleFrameBelow(const QRectF &viewOnScreen, const QSizeF &bubbleSize);

} // namespace zv::kit
