#pragma once
// Whether another program shows a full-screen window over the main display (the screen at the origin).
// On X11 that is a client window listed in the root window's _NET_CLIENT_LIST whose _NET_WM_STATE holds
// _NET_WM_STATE_FULLSCREEN and whose rectangle equals the main display's; windows of this program do not
// count. Answers false off X11 and when the window manager publishes no client list. Main thread only.
#include <QList>
#include <QRect>

namespace zv {

struct ClientWindow {
    QRect rect;             // in root-window coordinates
    bool fullScreen = false;
    bool ours = false;
};

// The rule, over windows already read.
bool coversMainDisplay(const QList<ClientWindow> &windows, const QRect &mainDisplay);
// The rule over the display's current windows.
bool otherFullScreenOnMainDisplay();

} // namespace zv
