#pragma once
// The player's transport rules as plain functions: what play/pause, forward and backward do from each
// state, and the speed badge they leave. The window applies the step to its engine and its views.
//
// The state is read from the engine (playing while the magnitude of its rate is at least 0.01); `rate` is
// the speed the user chose, which the window keeps across pauses, the end of the movie and scrubbing.
#include <QString>

#include <optional>

namespace zv {

enum class TransportAction { Play, Forward, Backward };

enum class SpeedBadge { Hidden, Forward, Backward };

struct TransportStep {
    double rate = 0;                // the window's `rate` afterwards
    double playerRate = 0;          // what the engine (and the separate sound) plays at afterwards
    bool startsPlayback = false;    // playback starts from a pause (the sound is moved to the picture)
    std::optional<double> seekTo;   // seek before starting: the start, or the end for backward
    SpeedBadge badge = SpeedBadge::Hidden;
    QString badgeText;              // "", "2x", "4x" (no sign)
};

bool isPlayingRate(double playerRate);
// position and duration in seconds (NaN when unknown: no seek is made).
TransportStep transportStep(double playerRate, double rate, TransportAction action, double position,
                            double duration);
// The badge showAlert puts up for a rate: beside the forward button when above 0, else beside the
// backward one; empty text at 1x either way.
SpeedBadge badgeFor(double rate);
QString badgeText(double rate);

} // namespace zv
