#pragma once
// One XCB connection of the capture layer, opened on $DISPLAY. Each back end opens its own, so that a
// grabber thread never waits behind another back end's round trips. XCB connections are thread-safe,
// but every back end here uses its connection from one thread at a time.
#include <xcb/xcb.h>

#include <memory>

#include "platform/core/Error.h"

namespace zv {

class XConnection {
public:
    // Opens the default display; an error (kCaptureNoDisplay) when it cannot be opened.
    static std::unique_ptr<XConnection> open(MaybeError *error);
    ~XConnection();
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    xcb_connection_t *get() const { return m_conn; }
    xcb_screen_t *screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    // False once the server closed the connection (the display went away).
    bool isAlive() const { return xcb_connection_has_error(m_conn) == 0; }

    // Whether the server offers an extension (by its xcb_extension_t).
    bool hasExtension(xcb_extension_t *ext) const;

private:
    XConnection(xcb_connection_t *conn, xcb_screen_t *screen) : m_conn(conn), m_screen(screen) {}
    xcb_connection_t *m_conn;
    xcb_screen_t *m_screen;
};

// A reply of XCB freed with free() when it goes out of scope.
template <class T> using XReply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> XReply<T> xreply(T *raw) { return XReply<T>(raw, &std::free); }

} // namespace zv
