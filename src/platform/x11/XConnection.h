#pragma once
// The X11 base of the platform layer: one XCB connection opened on $DISPLAY, replies that free
// themselves, and the atom and property reads that capture and the desktop layer share. Each capture back
// end opens a connection of its own, so that a grabber thread never waits behind another back end's round
// trips; XCB connections are thread-safe, but each user here keeps its connection to one thread at a time.
#include <xcb/xcb.h>

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/core/Error.h"

namespace zv {

class XConnection {
public:
    // Opens the default display; an error (domain "Capture", kCaptureNoDisplay) when it cannot be opened.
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

// The atom of a name; XCB_ATOM_NONE when the server does not know it and create is false, or on error.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name, bool create = false);
// The name of an atom, empty on error.
QString atomName(xcb_connection_t *c, xcb_atom_t atom);
// The 32-bit values of a window's property of the given type, at most maxValues of them (a longer list
// is not read further); empty when the window lacks it or it has another format.
std::vector<std::uint32_t> propertyValues32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type, std::uint32_t maxValues);
// Qt's own connection to the display of this program's windows; nullptr off X11. Main thread only.
xcb_connection_t *qtConnection();

} // namespace zv
