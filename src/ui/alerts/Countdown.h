#pragma once
// The countdown's rules, free of widgets: what it shows at a moment and where its overlay goes.
//
// Counting runs on the monotonic clock (zv::mainClock().now()), so a change of the wall clock during
// the countdown neither starts the recording early nor holds it back. The count shown is the seconds
// set minus the whole seconds elapsed, never below 0; the countdown ends when no second is left.
#include <QRectF>
#include <QSizeF>

namespace zv::kit {

class Countdown {
public:
    // A tick that arrives this much before a whole second (timers round to milliseconds) counts as on
    // time, so that it does not show the last count a second time.
    static constexpr double kTickTolerance = 0.02;

    void setSeconds(long long seconds) { m_seconds = seconds; }
    long long seconds() const { return m_seconds; }
    void start(double now) { m_start = now; }
    double startTime() const { return m_start; }

    // Whole seconds since start (truncated), never negative.
    long long elapsed(double now) const;
    // The number to show.
    long long remaining(double now) const;
    bool finished(double now) const { return m_seconds <= elapsed(now); }

private:
    long long m_seconds = 0;
    double m_start = 0;
};

// A rectangle grown about its centre to at least minSize (never shrunk).
QRectF grownToAtLeast(const QRectF &rect, const QSizeF &minSize);
// The overlay's frame for a requested rectangle inside a container: the request grown to the panel's
// size, or, when that does not fit wholly in the container, the container's rectangle grown the same way.
// Both rectangles in one frame (the rule keeps centres and containment, so either frame serves).
QRectF countdownFrame(const QRectF &requested, const QSizeF &panelSize, const QRectF &container);

} // namespace zv::kit
