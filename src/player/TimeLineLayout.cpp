/*
 * Turns a movie's length and position into texts, track geometry and button states, and pointer
 * positions back into seek times. It keeps no state, and unusable numbers are replaced before they
 * reach a division or a text.
 */
#include "player/TimeLineLayout.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
constexpr double kLongestShown = 864000; // ten days: beyond it the texts are dashes
}

QString clockText(int seconds)
{
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

TimeLineLayout timeLineLayout(const TimeLineInput &in)
{
    TimeLineLayout out;
    // Single precision, as the item's times are read.
    float d = float(in.duration);
    if (!std::isfinite(d))
        d = 0.1f;
    // The floor of 0.1 keeps the division for the ratio away from zero.
    d = std::max(d, 0.1f);
    float t = float(in.isDraging ? in.dragDuration : in.currentTime);
    if (!std::isfinite(t))
        t = 0;

    if (d < kLongestShown) {
        const int ts = int(t), ds = int(d);
        out.shortText = clockText(ts);
        out.fullText = out.shortText + QLatin1Char('/') + clockText(ds);
    } else {
        out.fullText = QStringLiteral("--:--:--/--:--:--");
        out.shortText = QStringLiteral("--:--:--");
    }

    float p = t / d;
    // Written as a negation so that NaN fails it too.
    if (!(p >= 0 && p <= 1))
        p = 0;
    out.ratio = p;

    const double w = in.windowWidth;
    // Half way in a window 800 wide, x is 410; a bubble 100 wide then starts at 410 - 10 - 50 =
    // 350.
    out.x = std::nearbyint(w * p + 10);
    out.progressFrame = QRectF(0, 0, out.x, in.trackHeight);
    out.cornerRadius = p > 0.999 ? 0 : in.trackHeight / 2;
    out.bubbleX = std::max(0.0, std::min(out.x - 10 - in.bubbleWidth / 2, w - in.bubbleWidth));
    out.knobCentre = QPointF(out.x, in.trackHeight / 2);
    out.forwardEnabled = !in.isProcessGif && 1 - p > 0.01;
    out.backwardEnabled = !in.isProcessGif && p > 0.01;
    out.sliderValue = double(p) * 100;
    return out;
}

double scrubTime(double duration, double x, double windowWidth)
{
    const double part = windowWidth > 0 ? std::clamp(x / windowWidth, 0.0, 1.0) : 0.0;
    return duration * part;
}

double scrubTarget(double seconds)
{
    // The cast cuts towards zero: 1.005 s is 301.5 ticks, so 301 remain.
    return double((long long)(seconds * 300)) / 300;
}

SeekTolerance seekTolerance(double seconds, double duration)
{
    const float t = float(seconds), d = float(duration);
    SeekTolerance tol;
    // At t = 0 nothing is allowed before; at 0.005 s it is 1 tick.
    tol.before = (long long)(std::max(0.0f, std::min(t, 0.01f)) * 300);
    tol.after = (long long)(std::max(0.0f, std::min(d - t, 0.01f)) * 300);
    return tol;
}

} // namespace zv
