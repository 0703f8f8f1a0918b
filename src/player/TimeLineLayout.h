#pragma once
// The player timeline's redraw as a plain function of the movie's length and position, the scrub state
// and the window's width, in the track's own coordinates (x from the track's left end, y up from its
// bottom). The window copies the result into its views 30 times a second while playing.
#include <QPointF>
#include <QRectF>
#include <QString>

namespace zv {

struct TimeLineInput {
    double duration = 0;        // the item's length in seconds (NaN or infinite when unknown)
    double currentTime = 0;     // the player's position in seconds
    bool isDraging = false;
    double dragDuration = 0;    // the scrubbed-to position while dragging
    double windowWidth = 0;
    double trackHeight = 6;
    double bubbleWidth = 0;
    bool isProcessGif = false;
};

struct TimeLineLayout {
    QString fullText;           // "00:00:05/00:01:00" for the bottom bar (and the Touch Bar)
    QString shortText;          // "00:00:05" for the bubble
    double ratio = 0;           // the position as a part of the length, 0...1
    double x = 0;               // the end of the filled part
    QRectF progressFrame;       // the filled part
    double cornerRadius = 0;
    double bubbleX = 0;         // the bubble's left edge
    QPointF knobCentre;         // in the track's coordinates
    bool forwardEnabled = false;
    bool backwardEnabled = false;
    double sliderValue = 0;     // the Touch Bar slider, 0...100
};

TimeLineLayout timeLineLayout(const TimeLineInput &in);
// "%02d:%02d:%02d" of whole seconds.
QString clockText(int seconds);

// Scrubbing: the time under the pointer x (from the window's left edge) in a window of that width.
double scrubTime(double duration, double x, double windowWidth);
// A seek target cut to ticks of 1/300 s, as the timeline issues it.
double scrubTarget(double seconds);

// The tolerances of a seek to t in a movie of length d, in ticks of 1/300 s: at most 0.01 s (3 ticks) on
// each side, never reaching before the start or after the end.
struct SeekTolerance {
    long long before = 0;
    long long after = 0;
};
SeekTolerance seekTolerance(double seconds, double duration);

} // namespace zv
