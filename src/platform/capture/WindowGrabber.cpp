/*
 * Turns one X window into QImages by way of the Composite extension, and describes windows for a
 * picker. open() must succeed before grab() can deliver: it connects, checks the extension and
 * redirects the window, and the destructor undoes that redirection. Each grab() checks the window
 * anew, names its current pixmap, copies the pixels out and drops the name again. info() and
 * list() share describe(), which marks a window as viewable only after all its queries were
 * answered, so a window that vanishes midway comes out as not viewable.
 */
#include "platform/capture/WindowGrabber.h"

#include <xcb/composite.h>

#include <cstring>

#include "platform/capture/CaptureTypes.h"
#include "platform/x11/XConnection.h"

namespace zv {

namespace {

bool windowExists(xcb_connection_t *c, xcb_window_t w, bool *viewable)
{
    // The error is taken here because a window that is gone is an expected answer. Freeing is
    // right in both cases, since free() accepts null.
    xcb_generic_error_t *err = nullptr;
    auto attrs = xreply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &err));
    std::free(err);
    if (!attrs)
        return false;
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped parent does not count.
    if (viewable)
        *viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    return true;
}

QString windowTitle(xcb_connection_t *c, xcb_window_t w, xcb_atom_t netWmName, xcb_atom_t utf8)
{
    // The UTF-8 title is tried first. If the property is absent, empty or of another type, the
    // value length is 0 and the older Latin-1 WM_NAME below is used. The 1024 counts 32-bit units,
    // so at most 4096 bytes of a title are read.
    if (netWmName != XCB_ATOM_NONE) {
        auto r = xreply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, netWmName, utf8, 0, 1024), nullptr));
        if (r && xcb_get_property_value_length(r.get()) > 0)
            return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r.get())),
                                     xcb_get_property_value_length(r.get()));
    }
    auto r = xreply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (r && xcb_get_property_value_length(r.get()) > 0)
        return QString::fromLatin1(static_cast<const char *>(xcb_get_property_value(r.get())),
                                   xcb_get_property_value_length(r.get()));
    return {};
}

WindowInfo describe(XConnection &conn, xcb_window_t w)
{
    xcb_connection_t *c = conn.get();
    WindowInfo info;
    info.id = w;
    bool viewable = false;
    if (!windowExists(c, w, &viewable))
        return info;
    auto geo = xreply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    // Geometry gives a position relative to the parent, which may be a window manager's frame. A
    // client at (4, 24) inside a frame at (100, 80) has to be reported at (104, 104), so its own
    // origin is translated to the root.
    auto tr = xreply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, conn.root(), 0, 0), nullptr));
    if (!geo || !tr)
        return info;
    info.viewable = viewable;
    info.bounds = QRect(tr->dst_x, tr->dst_y, geo->width, geo->height);
    info.title = windowTitle(c, w, internAtom(c, "_NET_WM_NAME"), internAtom(c, "UTF8_STRING"));
    return info;
}

} // namespace

WindowGrabber::WindowGrabber(std::uint32_t window) : m_window(window) {}

WindowGrabber::~WindowGrabber()
{
    // Only a redirection made by open() is undone here. The flush sends the request while the
    // connection still exists, as m_conn is destroyed after this body.
    if (m_conn && m_redirected && m_conn->isAlive()) {
        xcb_composite_unredirect_window(m_conn->get(), m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(m_conn->get());
    }
}

MaybeError WindowGrabber::open()
{
    MaybeError error;
    m_conn = XConnection::open(&error);
    if (!m_conn)
        return error;
    xcb_connection_t *c = m_conn->get();
    if (!m_conn->hasExtension(&xcb_composite_id))
        return captureError(kCaptureMissingExtension, QStringLiteral("The X server has no Composite extension"));
    // A client has to negotiate the version before its other Composite requests. Naming a window's
    // pixmap came with 0.2, so 0.1 is refused while 0.4 and 1.0 pass.
    auto v = xreply(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    if (!v || (v->major_version == 0 && v->minor_version < 2))
        return captureError(kCaptureMissingExtension, QStringLiteral("Composite 0.2 or later is needed"));
    if (!windowExists(c, m_window, nullptr))
        return captureError(kCaptureWindowGone, QStringLiteral("Window %1 does not exist").arg(m_window));
    xcb_generic_error_t *err =
        xcb_request_check(c, xcb_composite_redirect_window_checked(c, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    // BadAccess means another client holds a manual redirection (a compositing manager): the window has
    // its own pixmap already, which is all we need.
    m_redirected = !err;
    std::free(err);
    return std::nullopt;
}

QImage WindowGrabber::grab(Status *status)
{
    auto set = [status](Status s) {
        if (status)
            *status = s;
    };
    if (!m_conn || !m_conn->isAlive()) {
        set(Status::Gone);
        return {};
    }
    xcb_connection_t *c = m_conn->get();
    bool viewable = false;
    if (!windowExists(c, m_window, &viewable)) {
        set(Status::Gone);
        return {};
    }
    if (!viewable) {
        set(Status::NotViewable);
        return {};
    }
    // A new pixmap is made for the window at every map and resize, so it is named for each grab.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The window can be unmapped or destroyed after the check above, so the request is a checked
    // one, and on failure the window is looked up again to tell the two cases apart.
    xcb_generic_error_t *err = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, m_window, pixmap));
    if (err) {
        std::free(err);
        set(windowExists(c, m_window, nullptr) ? Status::NotViewable : Status::Gone);
        return {};
    }
    QImage image;
    // The size is asked of the pixmap, not the window: the window may have been resized since, and
    // an image request reaching outside the pixmap would fail.
    auto geo = xreply(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
    if (geo && geo->width > 0 && geo->height > 0) {
        auto reply = xreply(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, geo->width, geo->height, ~0u), nullptr));
        const std::size_t rowBytes = std::size_t(geo->width) * 4;
        // Four bytes per pixel are required. At 100 by 50 that is 20000 bytes; a server packing
        // 24-bit pixels into three bytes would send about 15000, and the copy would read past the
        // reply. Rows of a 32-bit QImage have no padding, so one copy fills it.
        if (reply && (reply->depth == 24 || reply->depth == 32) &&
            std::size_t(xcb_get_image_data_length(reply.get())) >= rowBytes * geo->height) {
            image = QImage(geo->width, geo->height,
                           reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            std::memcpy(image.bits(), xcb_get_image_data(reply.get()), rowBytes * geo->height);
        }
    }
    // Frees the name made for this grab, also when no image came back; without it every frame
    // would leave a pixmap held on the server.
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    set(image.isNull() ? Status::NotViewable : Status::Ok);
    return image;
}

WindowInfo WindowGrabber::info()
{
    if (!m_conn)
        return WindowInfo{m_window, {}, {}, false};
    return describe(*m_conn, m_window);
}

std::vector<WindowInfo> WindowGrabber::list()
{
    auto conn = XConnection::open(nullptr);
    if (!conn)
        return {};
    xcb_connection_t *c = conn->get();
    std::vector<xcb_window_t> ids;
    const xcb_atom_t clientList = internAtom(c, "_NET_CLIENT_LIST_STACKING");
    if (clientList != XCB_ATOM_NONE) {
        auto r = xreply(xcb_get_property_reply(c, xcb_get_property(c, 0, conn->root(), clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (r && r->format == 32) {
            auto *w = static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()));
            // The length is in bytes and an id takes four, so 12 bytes give three windows.
            ids.assign(w, w + xcb_get_property_value_length(r.get()) / 4);
        }
    }
    // Reached when the property is missing or empty, as without a window manager.
    if (ids.empty()) {
        auto tree = xreply(xcb_query_tree_reply(c, xcb_query_tree(c, conn->root()), nullptr));
        if (tree) {
            auto *w = xcb_query_tree_children(tree.get());
            ids.assign(w, w + xcb_query_tree_children_length(tree.get()));
        }
    }
    std::vector<WindowInfo> out;
    // The loop keeps the stacking order and drops windows that are unmapped or have closed since
    // the ids were read.
    for (xcb_window_t w : ids) {
        WindowInfo info = describe(*conn, w);
        if (info.viewable)
            out.push_back(info);
    }
    return out;
}

} // namespace zv
