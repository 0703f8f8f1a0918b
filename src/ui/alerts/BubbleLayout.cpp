/*
 * Computes the message bubble's text width and its frames from plain rectangles.
 */
#include "ui/alerts/BubbleLayout.h"

#include "ui/base/TextMeasurer.h"

namespace zv::kit {

qreal bubbleTextWidth(const QString &message)
{
    return textMeasurer().sizeOf(message, kitFont(kBubbleFontSize), kBubbleWrapWidth).width();
}

QRectF bubbleFrameForText(const QRectF &frame, qreal fieldWidth, qreal measuredWidth)
{
    // A 220 wide frame with a 200 wide field and text measuring 100 becomes 220 - 200 + 100 + 4 =
    // 124 wide.
    const qreal width = frame.width() - fieldWidth + measuredWidth + 4;
    QRectF out(0, frame.y(), width, frame.height());
    out.moveCenter(frame.center());
    return out;
}

QRectF bubbleFrameBelow(const QRectF &viewOnScreen, const QSizeF &bubbleSize)
{
    // In y-up coordinates top(), the smaller y, is the view's lower edge.
    return QRectF(viewOnScreen.center().x() - bubbleSize.width() / 2, viewOnScreen.top() - bubbleSize.height(),
                  bubbleSize.width(), bubbleSize.height());
}

} // namespace zv::kit
