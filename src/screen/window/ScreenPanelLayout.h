#pragma once
// The settings panel's inner arrangement: where its rows go for one crop, in the panel's own widget
// coordinates (origin at its top-left corner, y down, points). From the top: the size row, the sound
// source, the quality and record-type row (when shown), then the row of small buttons (settings,
// volume, schedule) and last Cancel and Record with the schedule's "Start after" note beside them.
//
// The panel's height is settingPanelHeight's; when only one drop-down shows in the quality and
// record-type row, the small buttons share that row (its right half), otherwise they get a row of their
// own. No two rows overlap, so every control takes its own clicks.
#include <QRect>

namespace zv {

struct PanelRows {
    int height = 0;   // the whole panel
    QRect extend;     // the quality and record-type row (empty when hidden)
    QRect quality;    // inside extend
    QRect recordType; // inside extend
    QRect timer;      // the small buttons
    QRect buttons;    // Cancel and Record, and the note
};

struct PanelMetrics {
    int width = 330;
    int extendHeight = 42; // eH
    int timerHeight = 34;  // tH
};

PanelRows settingPanelRows(double shorterSidePixels, bool windowPicked, const PanelMetrics &m = {});

} // namespace zv
