/*
 * Works out the next playback state from the current one without touching an engine. Whether it
 * plays is judged from playerRate, while the speed to step on from comes from the remembered rate.
 */
#include "player/PlayTransport.h"

#include <cmath>

namespace zv {

bool isPlayingRate(double playerRate)
{
    return std::fabs(playerRate) >= 0.01;
}

SpeedBadge badgeFor(double rate)
{
    return rate > 0 ? SpeedBadge::Forward : SpeedBadge::Backward;
}

QString badgeText(double rate)
{
    // Truncates toward zero, so 1.5 counts as 1 and shows no text.
    const int whole = int(rate);
    if (whole == 1 || whole == -1)
        return {};
    return QStringLiteral("%1x").arg(std::abs(whole));
}

TransportStep transportStep(double playerRate, double rate, TransportAction action, double position,
                            double duration)
{
    TransportStep step;
    const bool playing = isPlayingRate(playerRate);
    const int whole = int(rate);
    switch (action) {
    case TransportAction::Play:
        if (playing) {
            step.rate = 0;
            step.playerRate = 0;
        } else {
            step.rate = 1;
            step.playerRate = 1;
            step.startsPlayback = true;
            // Within 0.1 s of the end, playback restarts from the beginning; a NaN makes the
            // comparison false.
            if (duration - position < 0.1)
                step.seekTo = 0.0;
        }
        // Returns before the shared tail, where badgeFor would turn rate 0 into a Backward badge.
        step.badge = SpeedBadge::Hidden;
        return step;
    case TransportAction::Forward:
        if (playing) {
            // Repeated presses cycle 1, 2, 4, 1; from any backward speed the result is 1.
            step.rate = whole == 2 ? 4 : whole == 1 ? 2 : 1;
        } else {
            step.rate = 2;
            step.startsPlayback = true;
            if (duration - position < 0.1)
                step.seekTo = 0.0;
        }
        break;
    case TransportAction::Backward:
        if (playing) {
            step.rate = whole == -2 ? -4 : whole == -1 ? -2 : -1;
        } else {
            step.rate = -1;
            step.startsPlayback = true;
            // The position can be known while the duration is not, so the seek target is checked
            // too.
            if (position < 0.1 && std::isfinite(duration))
                step.seekTo = duration;
        }
        break;
    }
    step.playerRate = step.rate;
    step.badge = badgeFor(step.rate);
    step.badgeText = badgeText(step.rate);
    return step;
}

} // namespace zv
