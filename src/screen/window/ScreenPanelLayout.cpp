#include "screen/window/ScreenPanelLayout.h"

#include "screen/window/ScreenPlacement.h"

namespace zv {

namespace {
constexpr int kExtendTop = 88;  // under the size row and the sound source
constexpr int kButtonsRow = 34; // Cancel and Record: 28 high, 6 from the bottom
} // namespace

PanelRows settingPanelRows(double s, bool picked, const PanelMetrics &m)
{
    PanelRows rows;
    rows.height = int(settingPanelHeight(s, picked, {double(m.extendHeight), double(m.timerHeight)}));
    const bool quality = s > 720;
    const bool extendShown = quality || picked;
    // The two sections split the row: half = (eW + 12) / 2, the record type on the right when both show.
    const int half = int(float(m.width + 12) * 0.5f);
    int below = kExtendTop;
    if (extendShown) {
        rows.extend = QRect(0, kExtendTop, m.width, m.extendHeight);
        if (quality)
            rows.quality = QRect(0, 0, half, m.extendHeight);
        if (picked)
            rows.recordType = QRect(quality ? m.width - half : 0, 0, half, m.extendHeight);
        below += m.extendHeight;
    }
    if (extendShown && !(quality && picked)) {
        // One drop-down: the small buttons take the rest of its row.
        rows.timer = QRect(half, kExtendTop, m.width - half, m.extendHeight);
    } else {
        rows.timer = QRect(0, below, m.width, m.timerHeight);
        below += m.timerHeight;
    }
    rows.buttons = QRect(0, rows.height - kButtonsRow, m.width, kButtonsRow);
    return rows;
}

} // namespace zv
