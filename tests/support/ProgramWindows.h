#pragma once
// Reads the test display as another X client: the top-level windows a process has mapped, their titles,
// frames and properties, and drives the pointer through XTEST. It also plays another program: windows of
// its own in a plain colour, placed where asked (by a window manager too), that hear the pointer's
// presses. Used by the tests that start the real program or put the overlay over other programs.
// Header-only; a test that includes it links PkgConfig::xcb and xcb-xtest.
#include <QPoint>
#include <QRect>
#include <QString>

#include "support/EventLoop.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace zv::test {

struct ProgramWindows {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ProgramWindows() = default;
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;
    ~ProgramWindows()
    {
        for (xcb_window_t w : m_created)
            xcb_destroy_window(c, w);
        xcb_disconnect(c);
    }
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    std::optional<std::uint32_t> pidOf(xcb_window_t w)
    {
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<std::uint32_t> v;
        if (r && xcb_get_property_value_length(r) >= 4)
            v = *static_cast<std::uint32_t *>(xcb_get_property_value(r));
        std::free(r);
        return v;
    }
    QString name(xcb_window_t w)
    {
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
        QString s;
        if (r)
            s = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return s;
    }
    bool viewable(xcb_window_t w)
    {
        auto *r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return v;
    }
    // Whether a window manager runs (its EWMH check window on the root window).
    bool windowManager()
    {
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool present = r && xcb_get_property_value_length(r) == 4;
        std::free(r);
        return present;
    }
    // The window's rectangle with the frame a window manager draws around it, in root coordinates.
    QRect decoratedFrame(xcb_window_t w)
    {
        QRect r = frame(w);
        auto *e = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (e && xcb_get_property_value_length(e) == 16) {
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(e));
            r.adjust(-int(v[0]), -int(v[2]), int(v[1]), int(v[3]));
        }
        std::free(e);
        return r;
    }
    // A window of this client in a plain colour that hears presses; a window manager places it where
    // asked (a position and size the user gave). Destroyed with this client.
    xcb_window_t createWindow(QRect g, std::uint32_t rgb, const char *title, bool overrideRedirect = false, bool map = true)
    {
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t values[] = {rgb & 0xFFFFFF, overrideRedirect ? 1u : 0u, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, std::int16_t(g.x()), std::int16_t(g.y()),
                          std::uint16_t(g.width()), std::uint16_t(g.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            std::uint32_t(std::strlen(title)), title);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, std::uint32_t(std::strlen(title)), title);
        std::uint32_t hints[18] = {1 | 2, std::uint32_t(g.x()), std::uint32_t(g.y()), std::uint32_t(g.width()), std::uint32_t(g.height())};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        if (map)
            xcb_map_window(c, w);
        sync();
        m_created.push_back(w);
        return w;
    }
    void destroyWindow(xcb_window_t w)
    {
        xcb_destroy_window(c, w);
        sync();
        m_created.erase(std::remove(m_created.begin(), m_created.end(), w), m_created.end());
    }
    // Waits until a window manager, if one runs, has framed and placed a new window of this client.
    void settle(xcb_window_t w)
    {
        for (int i = 0; i < 50 && windowManager() && decoratedFrame(w) == frame(w); ++i)
            spin(0.1);
        spin(0.3);
    }
    void paint(xcb_window_t w, std::uint32_t rgb)
    {
        const std::uint32_t value = rgb & 0xFFFFFF;
        xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXEL, &value);
        xcb_clear_area(c, 0, w, 0, 0, 0, 0);
        sync();
    }
    // Whether a press reached a window of this client since the last call.
    bool pressed()
    {
        bool got = false;
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            got = got || (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
            std::free(e);
        }
        return got;
    }
    // The window's rectangle in root coordinates.
    QRect frame(xcb_window_t w)
    {
        auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        auto *t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
        const QRect r = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
        std::free(g);
        std::free(t);
        return r;
    }
    // The viewable top-level windows of the process. A window manager puts each client window into a
    // frame of its own (a child of the root window); override-redirect windows stay the root's children.
    std::vector<xcb_window_t> windows(qint64 pid)
    {
        std::vector<xcb_window_t> out;
        for (xcb_window_t top : children(screen->root))
            if (const xcb_window_t client = clientIn(top, pid, 3); client && viewable(client))
                out.push_back(client);
        return out;
    }
    std::vector<xcb_window_t> children(xcb_window_t parent)
    {
        std::vector<xcb_window_t> out;
        if (auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)) {
            const xcb_window_t *kids = xcb_query_tree_children(tree);
            out.assign(kids, kids + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return out;
    }
    // Where the window (its frame, when a window manager drew one) lies in the stacking order of the
    // root window's children: a greater number lies above; -1 when it is not on the display.
    int stackingPosition(xcb_window_t w)
    {
        for (int depth = 0; w && depth < 8; ++depth) {
            auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            if (!tree)
                return -1;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == screen->root) {
                const std::vector<xcb_window_t> order = children(screen->root); // bottom to top
                const auto at = std::find(order.begin(), order.end(), w);
                return at == order.end() ? -1 : int(at - order.begin());
            }
            w = parent;
        }
        return -1;
    }
    // The window of the process at or below `w` (a frame's depth at most), 0 when there is none.
    xcb_window_t clientIn(xcb_window_t w, qint64 pid, int depth)
    {
        if (pidOf(w) == std::uint32_t(pid))
            return w;
        if (depth == 0)
            return 0;
        for (xcb_window_t child : children(w))
            if (const xcb_window_t found = clientIn(child, pid, depth - 1))
                return found;
        return 0;
    }
    // The viewable top-level window of the process with the title, or XCB_WINDOW_NONE.
    xcb_window_t find(qint64 pid, const QString &title)
    {
        for (xcb_window_t w : windows(pid))
            if (name(w) == title)
                return w;
        return XCB_WINDOW_NONE;
    }
    void move(QPoint p)
    {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, std::int16_t(p.x()), std::int16_t(p.y()), 0);
        xcb_flush(c);
    }
    void button(bool press)
    {
        xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    // A press and release of the left button where the pointer is now, with no wait.
    void press()
    {
        button(true);
        button(false);
    }

private:
    std::vector<xcb_window_t> m_created;
};

} // namespace zv::test
