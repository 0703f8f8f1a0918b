#pragma once
// The failure overlay's rules, free of widgets: the card's frame and the action of each button.
#include <QRectF>
#include <QSizeF>

namespace zv {

// The action handed to the failure overlay's block.
enum ErrorAlertAction : int {
    ErrorAlertActionRetry = 0, // "Record again"
    ErrorAlertActionSave = 1,  // "Save": keep the partial recording (only while it exists)
    ErrorAlertActionDone = 2,  // "Done": nothing to keep
};

namespace kit {

// The card keeps its designed size, capped at the overlay's size, and is centred in the overlay.
QRectF errorCardFrame(const QRectF &overlayBounds, const QSizeF &initSize);
// The action of the second button: Save while the partial file exists, else Done.
ErrorAlertAction errorSecondAction(bool supportSave);

} // namespace kit
} // namespace zv
