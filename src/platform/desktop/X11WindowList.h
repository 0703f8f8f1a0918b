#pragma once
// The top-level windows of every program on the X display, front to back, as the region-selection
// overlay hit-tests them.
//
// With a window manager that keeps EWMH's _NET_CLIENT_LIST_STACKING, the list is its client windows,
// each with the frame the manager draws around it (_NET_FRAME_EXTENTS); without one (Xvfb, bare X
// servers) it is the root window's children in stacking order (QueryTree). Titles come from
// _NET_WM_NAME, else WM_NAME. Titles are other programs' data: compare them, never log them.
//
// Main thread only (one XCB connection of its own, opened on first use from $DISPLAY).
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Error.h"

namespace zv {

struct X11WindowInfo {
    std::uint32_t id = 0; // the client window (the top-level without a window manager)
    QRect frame;          // root-window pixels, y down: the window with its border and the manager's frame
    bool onScreen = false; // viewable and not _NET_WM_STATE_HIDDEN
    bool pickable = false; // not override-redirect (menus, tips, cursors), not input-only, not a desktop or dock
    QString title;
};

class X11WindowList {
public:
    X11WindowList();
    ~X11WindowList();
    X11WindowList(const X11WindowList &) = delete;
    X11WindowList &operator=(const X11WindowList &) = delete;

    // Every top-level window, front-most first; empty with an error when the display cannot be reached.
    std::vector<X11WindowInfo> windows(MaybeError *error = nullptr);
    // Whether the list came from the window manager's stacking list (false: the root window's children).
    bool fromWindowManager() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A client window of the window manager's list, as the full-screen check reads it.
struct X11ClientWindow {
    std::uint32_t id = 0;
    QRect rect;              // root-window pixels
    bool fullScreen = false; // _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN
};

// The windows of the root window's _NET_CLIENT_LIST (at most 4096), read on Qt's own connection; empty
// off X11 and when the window manager publishes no client list. Main thread only.
std::vector<X11ClientWindow> x11ClientWindows();

} // namespace zv
