/*
 * Records on the widget whether a window should show on every workspace, and passes the choice to
 * the X server by one of two routes: client messages when the window is visible, direct property
 * writes when it is not. setOnAllWorkspaces() stores the choice and the visibility first, so
 * onAllWorkspaces() answers even without an X connection, while x11StickyState() reads what the
 * server holds.
 */
#include "platform/desktop/WorkspaceSticky.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>

#include "platform/x11/XConnection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zv {

namespace {

constexpr char kProperty[] = "zvOnAllWorkspaces";
constexpr char kAppliedShown[] = "zvOnAllWorkspacesShown"; // whether the window was mapped when applied
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

xcb_atom_t atom(xcb_connection_t *c, const char *name) { return internAtom(c, name, true); }

std::vector<xcb_atom_t> stateAtoms(xcb_connection_t *c, xcb_window_t w, xcb_atom_t netWmState)
{
    return propertyValues32(c, w, netWmState, XCB_ATOM_ATOM, 64);
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t w)
{
    auto g = xreply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    return g ? g->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The event is sent to the root window with both substructure masks, which is where a window
// manager listens; w only names the window the request is about.
void sendToManager(xcb_connection_t *c, xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1)
{
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[3] = 1; // source: a normal application
    xcb_send_event(c, 0, rootOf(c, w), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
}

} // namespace

void setOnAllWorkspaces(QWidget *window, bool on)
{
    if (!window)
        return;
    // The selection's size step asks on every pointer move of a drag: only a new choice, or the same
    // one on a window mapped or unmapped since, goes to the server.
    const QVariant before = window->property(kProperty);
    if (before.isValid() && before.toBool() == on && window->property(kAppliedShown).toBool() == window->isVisible())
        return;
    window->setProperty(kProperty, on);
    window->setProperty(kAppliedShown, window->isVisible());
    xcb_connection_t *c = qtConnection();
    // Tested before winId(), which would give a child widget a native window of its own.
    if (!c || !window->isWindow())
        return;
    const auto w = xcb_window_t(window->winId());
    static const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    static const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    static const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    if (netWmState == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE)
        return;
    // In a _NET_WM_STATE message 1 adds the state and 0 removes it.
    if (window->isVisible()) {
        // The manager owns the state of a mapped window: ask it.
        sendToManager(c, w, netWmState, on ? 1 : 0, sticky);
        if (on)
            sendToManager(c, w, desktop, kAllDesktops, 0);
    } else {
        // Read, change and write back, so that other states already set stay. Erasing before
        // adding keeps sticky from appearing twice: {above, sticky} stays two atoms with on and
        // becomes {above} with off.
        std::vector<xcb_atom_t> atoms = stateAtoms(c, w, netWmState);
        std::erase(atoms, sticky);
        if (on)
            atoms.push_back(sticky);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()),
                            atoms.data());
        if (on)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
        else
            xcb_delete_property(c, w, desktop);
    }
    xcb_flush(c);
}

bool onAllWorkspaces(const QWidget *window) { return window && window->property(kProperty).toBool(); }

// Asks the server on each call, so the answer can differ from onAllWorkspaces() when the manager
// did not follow the request. winId() creates the native window if there is none yet.
bool x11StickyState(QWidget *window)
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window)
        return false;
    const auto w = xcb_window_t(window->winId());
    const std::vector<xcb_atom_t> atoms = stateAtoms(c, w, atom(c, "_NET_WM_STATE"));
    return std::find(atoms.begin(), atoms.end(), atom(c, "_NET_WM_STATE_STICKY")) != atoms.end();
}

} // namespace zv
