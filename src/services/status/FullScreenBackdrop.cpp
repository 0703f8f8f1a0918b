#include "services/status/FullScreenBackdrop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zv {

bool coversMainDisplay(const QList<ClientWindow> &windows, const QRect &mainDisplay)
{
    for (const ClientWindow &w : windows) {
        if (w.fullScreen && !w.ours && w.rect == mainDisplay)
            return true;
    }
    return false;
}

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr),
                                     &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QList<xcb_atom_t> atomList(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // Bounded: a client list or state of more than 4096 entries is not read further.
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr), &std::free);
    QList<xcb_atom_t> out;
    if (!r || r->format != 32)
        return out;
    const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i)
        out << values[i];
    return out;
}

} // namespace

bool otherFullScreenOnMainDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    QRect mainDisplay;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().topLeft() == QPoint(0, 0))
            mainDisplay = screen->geometry();
    }
    if (mainDisplay.isEmpty())
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t fullScreen = atom(c, "_NET_WM_STATE_FULLSCREEN");
    if (!clientList || !wmState || !fullScreen)
        return false;
    QSet<xcb_window_t> ours;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->handle())
            ours.insert(xcb_window_t(w->winId()));
    }
    QList<ClientWindow> windows;
    for (xcb_window_t window : atomList(c, root, clientList, XCB_ATOM_WINDOW)) {
        ClientWindow w;
        w.ours = ours.contains(window);
        w.fullScreen = atomList(c, window, wmState, XCB_ATOM_ATOM).contains(fullScreen);
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
        Reply<xcb_translate_coordinates_reply_t> at(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr), &std::free);
        if (!g || !at)
            continue;
        w.rect = QRect(at->dst_x, at->dst_y, g->width, g->height);
        windows << w;
    }
    return coversMainDisplay(windows, mainDisplay);
}

} // namespace zv
