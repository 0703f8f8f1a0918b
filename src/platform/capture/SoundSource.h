#pragma once
// The one interface every sound back end fills (a PulseAudio source, the test device's tone).
//
// Threading as for VideoSource: start() and stop() on the controlling thread; onSound and onFailure on
// the source's own thread, never two at once; onFailure at most once, and nothing after it; stop()
// returns when no handler runs any more. Buffers are interleaved float at the rate and channel count the
// source reports (the capture session asks for 48000 Hz stereo).
#include <QString>

#include "platform/capture/CaptureTypes.h"

namespace zv {

class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual QString name() const = 0;
    virtual MaybeError start(SoundHandler onSound, FailureHandler onFailure) = 0;
    virtual void stop() = 0;
};

} // namespace zv
