#pragma once
// Reads the test display as another X client: the top-level windows a process has mapped, their titles,
// frames and properties, and drives the pointer through XTEST. Used by the tests that start the real
// program. Header-only; a test that includes it links PkgConfig::xcb and xcb-xtest.
#include <QPoint>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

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
    ~ProgramWindows() { xcb_disconnect(c); }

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
    // The viewable top-level windows of the process (no window manager: the root window's children).
    std::vector<xcb_window_t> windows(qint64 pid)
    {
        std::vector<xcb_window_t> out;
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                if (pidOf(kids[i]) == std::uint32_t(pid) && viewable(kids[i]))
                    out.push_back(kids[i]);
        }
        std::free(tree);
        return out;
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
};

} // namespace zv::test
