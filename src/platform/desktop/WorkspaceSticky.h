#pragma once
// Keeps a top-level window on every workspace (EWMH "sticky"), so that a recording's windows follow the
// user from one virtual desktop to the next. Best effort: the window manager decides. A window that is
// not mapped gets _NET_WM_STATE_STICKY and _NET_WM_DESKTOP = 0xFFFFFFFF as properties, which the
// manager reads when the window is mapped (Qt keeps state atoms it does not own); a mapped one also gets
// the client messages a manager acts on at once. The choice is kept on the widget either way, and off
// X11 (offscreen, Wayland) only kept. Main thread only.
class QWidget;

namespace zv {

void setOnAllWorkspaces(QWidget *window, bool on);
// The choice last made for the window (false when never set).
bool onAllWorkspaces(const QWidget *window);
// Whether the window's _NET_WM_STATE holds _NET_WM_STATE_STICKY on the X server (false off X11).
bool x11StickyState(QWidget *window);

} // namespace zv
