#pragma once
// Watches the pointer over the whole X display while the region-selection overlay picks: motion and the
// left and right buttons, wherever the pointer is and whichever program it is over (XInput 2 raw events
// on the root window). It only observes: events still go to the window under the pointer. It never
// watches keys (the overlay grabs Escape alone, with an X11HotKeys of its own, and only while it picks).
//
// Each event carries the pointer's position at the time it is read (root pixels, y down); consecutive
// motions are folded into one. overOwnWindow says the pointer is over a window of this program (as the
// isOwnWindow test passed to start() judges each window from the root down to the one under the
// pointer), whose events the program gets through Qt anyway.
//
// Main thread only: start, stop and the handler all run there (one XCB connection of its own).
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/Error.h"

namespace zv {

class X11PointerMonitor {
public:
    struct Event {
        enum Kind { Motion, Press, Release };
        Kind kind = Motion;
        int button = 0;        // 1 left, 3 right (Press and Release)
        QPoint root;           // root-window pixels
        bool leftHeld = false; // the left button is down (after this event)
        bool overOwnWindow = false;
    };
    using Handler = std::function<void(const Event &)>;
    using OwnWindowTest = std::function<bool(std::uint32_t window)>;

    X11PointerMonitor();
    ~X11PointerMonitor();
    X11PointerMonitor(const X11PointerMonitor &) = delete;
    X11PointerMonitor &operator=(const X11PointerMonitor &) = delete;

    // Starts watching; an error when the display or XInput 2.2 is missing. A running monitor is restarted
    // with the new handler.
    MaybeError start(Handler handler, OwnWindowTest isOwnWindow);
    // Stops at once; no handler call follows.
    void stop();
    bool running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zv
