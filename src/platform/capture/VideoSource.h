#pragma once
// The one interface every picture back end fills (screen grab, camera, test device).
//
// Threading: open(), frameSize(), start() and stop() are called on one controlling thread (the main
// thread in the program). After start() the source delivers frames on a thread of its own; onFrame and
// onFailure run there, never two at once. onFailure is called at most once, when the source is lost for
// good (the monitor went away, the camera was unplugged); no frame follows it. stop() returns only when
// no handler runs any more and none will; it may be called from inside no handler.
#include <QSize>

#include "platform/capture/CaptureTypes.h"

namespace zv {

class VideoSource {
public:
    virtual ~VideoSource() = default;
    // Prepares the source; an error when it cannot be used. frameSize() is valid after a successful open.
    virtual MaybeError open() = 0;
    // Pixel size of the frames that start() delivers.
    virtual QSize frameSize() const = 0;
    // Starts delivering about fps frames per second (a camera delivers at its own rate).
    virtual void start(double fps, VideoHandler onFrame, FailureHandler onFailure) = 0;
    virtual void stop() = 0;
};

} // namespace zv
