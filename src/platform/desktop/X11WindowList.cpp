/*
 * Reads windows from the X server through XCB, in two independent ways. windows() opens a
 * connection when it has none that works, takes the window ids from stackingOrder(), sends the
 * requests for all of them and then reads the replies in the same order, building one entry per
 * window that still exists. Impl holds what these steps share: the connection, the root window and
 * the atoms, which connect() must fill first, and the flag that fromWindowManager() reports about
 * the latest listing. x11ClientWindows() uses none of that state and works on Qt's connection
 * instead.
 */
#include "platform/desktop/X11WindowList.h"

#include "platform/x11/XConnection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zv {

namespace {

// Property reads are bounded: a list of at most this many windows, titles of at most 4 KiB.
constexpr std::uint32_t kMaxWindows = 8192;
// Property lengths are requested in 32-bit units, so 1024 words are the 4096 bytes of a title; a
// longer one arrives cut.
constexpr std::uint32_t kMaxTitleWords = 1024;

xcb_atom_t intern(xcb_connection_t *c, const char *name) { return internAtom(c, name, true); }

// A window without the property answers with format 0, which gives an empty string like a null
// reply does. The text is not null-terminated, so the length has to be passed along.
QString propertyText(xcb_get_property_reply_t *r)
{
    if (!r || r->format != 8)
        return {};
    const int len = xcb_get_property_value_length(r);
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)), len);
}

// An atom the server does not know is XCB_ATOM_NONE (0). It is refused up front, so a zero inside
// the property's value can't count as a match.
bool hasAtom(xcb_get_property_reply_t *r, xcb_atom_t atom)
{
    if (!r || r->format != 32 || atom == XCB_ATOM_NONE)
        return false;
    const auto *v = static_cast<const xcb_atom_t *>(xcb_get_property_value(r));
    // The length is in bytes and each atom takes four: a reply of 12 bytes holds 3 atoms.
    const int n = xcb_get_property_value_length(r) / 4;
    return std::find(v, v + n, atom) != v + n;
}

} // namespace

struct X11WindowList::Impl {
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
    // Set anew by each stackingOrder() call; false until the first one.
    bool fromManager = false;
    xcb_atom_t stacking = 0, netName = 0, utf8 = 0, extents = 0, state = 0, hidden = 0, type = 0, desktop = 0, dock = 0;

    ~Impl()
    {
        if (conn)
            xcb_disconnect(conn);
    }

    MaybeError connect()
    {
        // A working connection is kept with its atoms. One that has failed is closed and replaced,
        // and everything below is read again, since atom numbers belong to one server session.
        if (conn && !xcb_connection_has_error(conn))
            return std::nullopt;
        if (conn)
            xcb_disconnect(conn);
        int screenNumber = 0;
        conn = xcb_connect(nullptr, &screenNumber);
        // xcb_connect() does not return null: a failed attempt gives a connection object in error
        // state, which still has to be released. Clearing conn afterwards keeps the destructor
        // from releasing it twice.
        if (const int status = xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            conn = nullptr;
            return Error(QStringLiteral("X11WindowList"), status, QStringLiteral("cannot open the X display"));
        }
        // The display name selects the screen: with ":0.1" screenNumber is 1 and the loop steps
        // once.
        auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data->root;
        stacking = intern(conn, "_NET_CLIENT_LIST_STACKING");
        netName = intern(conn, "_NET_WM_NAME");
        utf8 = intern(conn, "UTF8_STRING");
        extents = intern(conn, "_NET_FRAME_EXTENTS");
        state = intern(conn, "_NET_WM_STATE");
        hidden = intern(conn, "_NET_WM_STATE_HIDDEN");
        type = intern(conn, "_NET_WM_WINDOW_TYPE");
        desktop = intern(conn, "_NET_WM_WINDOW_TYPE_DESKTOP");
        dock = intern(conn, "_NET_WM_WINDOW_TYPE_DOCK");
        return std::nullopt;
    }

    // Bottom to top, as X lists them.
    std::vector<xcb_window_t> stackingOrder()
    {
        fromManager = false;
        auto list = xreply(
            xcb_get_property_reply(conn, xcb_get_property(conn, 0, root, stacking, XCB_ATOM_WINDOW, 0, kMaxWindows), nullptr));
        // An absent property and an empty list both fail this test and lead to the root's
        // children, with fromManager left false.
        if (list && list->type == XCB_ATOM_WINDOW && list->format == 32 && xcb_get_property_value_length(list.get()) > 0) {
            const auto *v = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
            fromManager = true;
            // The ids are copied out because the reply is freed on return. The length is in bytes:
            // 40 bytes are 10 windows.
            return {v, v + xcb_get_property_value_length(list.get()) / 4};
        }
        // QueryTree also lists children bottom to top, so the caller can treat both sources alike.
        auto tree = xreply(xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr));
        if (!tree)
            return {};
        const xcb_window_t *c = xcb_query_tree_children(tree.get());
        const int n = std::min<int>(xcb_query_tree_children_length(tree.get()), int(kMaxWindows));
        return {c, c + n};
    }
};

X11WindowList::X11WindowList() : d(std::make_unique<Impl>()) {}
X11WindowList::~X11WindowList() = default;

bool X11WindowList::fromWindowManager() const { return d->fromManager; }

// The error argument is written only on failure; after a success it keeps whatever the caller had
// in it.
std::vector<X11WindowInfo> X11WindowList::windows(MaybeError *error)
{
    if (MaybeError e = d->connect()) {
        if (error)
            *error = std::move(e);
        return {};
    }
    xcb_connection_t *c = d->conn;
    const std::vector<xcb_window_t> ids = d->stackingOrder();

    // All requests first, then all replies: one round trip for the whole list.
    struct Pending {
        // The cookies of one window's requests; pending[i] belongs to ids[i].
        xcb_get_window_attributes_cookie_t attrs;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents, netName, name, state, type;
    };
    std::vector<Pending> pending;
    pending.reserve(ids.size());
    for (xcb_window_t w : ids) {
        // Geometry positions are relative to the parent, which may be a frame window of the
        // manager, so the window's (0, 0) is translated to root coordinates instead.
        pending.push_back({xcb_get_window_attributes(c, w), xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, d->root, 0, 0),
                           xcb_get_property(c, 0, w, d->extents, XCB_ATOM_CARDINAL, 0, 4),
                           xcb_get_property(c, 0, w, d->netName, d->utf8, 0, kMaxTitleWords),
                           xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, kMaxTitleWords),
                           xcb_get_property(c, 0, w, d->state, XCB_ATOM_ATOM, 0, 64),
                           xcb_get_property(c, 0, w, d->type, XCB_ATOM_ATOM, 0, 64)});
    }
    std::vector<X11WindowInfo> out;
    out.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Pending &p = pending[i];
        // All eight replies are fetched before any is tested, because XCB would keep an unclaimed
        // one in memory. With no error pointer passed, a failed request shows up as a null reply.
        auto attrs = xreply(xcb_get_window_attributes_reply(c, p.attrs, nullptr));
        auto geometry = xreply(xcb_get_geometry_reply(c, p.geometry, nullptr));
        auto origin = xreply(xcb_translate_coordinates_reply(c, p.origin, nullptr));
        auto extents = xreply(xcb_get_property_reply(c, p.extents, nullptr));
        auto netName = xreply(xcb_get_property_reply(c, p.netName, nullptr));
        auto name = xreply(xcb_get_property_reply(c, p.name, nullptr));
        auto state = xreply(xcb_get_property_reply(c, p.state, nullptr));
        auto type = xreply(xcb_get_property_reply(c, p.type, nullptr));
        if (!attrs || !geometry || !origin)
            continue; // gone meanwhile
        X11WindowInfo info;
        info.id = ids[i];
        int left = 0, right = 0, top = 0, bottom = 0;
        // Exactly four 32-bit values count: left, right, top, bottom. Anything else leaves the
        // margins at 0.
        if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(extents.get()));
            // Bounded: a frame is never larger than the screen's coordinate range.
            left = int(std::min<std::uint32_t>(v[0], 4096));
            right = int(std::min<std::uint32_t>(v[1], 4096));
            top = int(std::min<std::uint32_t>(v[2], 4096));
            bottom = int(std::min<std::uint32_t>(v[3], 4096));
        }
        const int bw = geometry->border_width;
        // The translated origin lies inside the border, so border and margins are subtracted. A
        // 640x480 client at (100, 80) with border 1 and margins 4, 4, 24, 4 gives x 95, y 55,
        // width 650 and height 510.
        info.frame = QRect(origin->dst_x - bw - left, origin->dst_y - bw - top, geometry->width + 2 * bw + left + right,
                           geometry->height + 2 * bw + top + bottom);
        // Viewable means the window and all its ancestors are mapped; the hidden state is tested
        // as well, since a manager may mark a window hidden without unmapping it.
        info.onScreen = attrs->map_state == XCB_MAP_STATE_VIEWABLE && !hasAtom(state.get(), d->hidden);
        info.pickable = !attrs->override_redirect && attrs->_class != XCB_WINDOW_CLASS_INPUT_ONLY &&
                        !hasAtom(type.get(), d->desktop) && !hasAtom(type.get(), d->dock);
        info.title = propertyText(netName.get());
        if (info.title.isEmpty())
            info.title = propertyText(name.get());
        out.push_back(std::move(info));
    }
    // The ids came bottom to top; callers get the front-most window first.
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<X11ClientWindow> x11ClientWindows()
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t clientList = internAtom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmState = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t fullScreen = internAtom(c, "_NET_WM_STATE_FULLSCREEN");
    // Without these atoms there is no list to read or no state to compare with, so the result is
    // empty.
    if (!clientList || !wmState || !fullScreen)
        return {};
    std::vector<X11ClientWindow> out;
    for (const std::uint32_t window : propertyValues32(c, root, clientList, XCB_ATOM_WINDOW, 4096)) {
        X11ClientWindow w;
        w.id = window;
        const auto state = propertyValues32(c, window, wmState, XCB_ATOM_ATOM, 4096);
        w.fullScreen = std::find(state.begin(), state.end(), fullScreen) != state.end();
        // Each window's replies are awaited before the next window is asked, so the time grows
        // with the number of windows, unlike in windows().
        auto g = xreply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        auto at = xreply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
        // A window closed since the list was read has no geometry any more and is left out.
        if (!g || !at)
            continue;
        // The client area alone, without the border and the manager's frame that
        // X11WindowInfo::frame includes.
        w.rect = QRect(at->dst_x, at->dst_y, g->width, g->height);
        out.push_back(w);
    }
    return out;
}

} // namespace zv
