#pragma once
// Whether this session lets the program read the screen. X11 has no permission system of its own: the
// screen can be recorded when the display opens and a pixel of the root window can be read. A Wayland
// session without an X server (or with one that hides other clients) refuses.
#include "platform/core/Error.h"

namespace zv {

class ScreenAccess {
public:
    // Empty when the root window can be read; else the reason (kCaptureNoDisplay when no display can
    // be opened, kCaptureGrabFailed when the read was refused). Blocks for one round trip.
    static MaybeError check();
};

} // namespace zv
