/*
 * Opens the XCB connection that the rest of the X11 code works on, and wraps the round trips for
 * atoms and properties. Each helper sends its request and waits for the reply at once, so a call
 * costs one round trip. Replies are held by xreply, which frees them on every return path, and a
 * failed request comes back as an empty value or XCB_ATOM_NONE, not as an error.
 */
#include "platform/x11/XConnection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

namespace zv {

namespace {

// The display is first opened for a recording, so its loss is told in the capture layer's words:
// domain "Capture", code 1 (kCaptureNoDisplay there), which the windows read.
Error noDisplay(const QString &message) { return Error(QStringLiteral("Capture"), 1, message); }

} // namespace

std::unique_ptr<XConnection> XConnection::open(MaybeError *error)
{
    int screenNumber = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screenNumber);
    if (!conn || xcb_connection_has_error(conn)) {
        // xcb_connect hands back a connection object even when it fails, and that object still has
        // to be released with xcb_disconnect.
        if (conn)
            xcb_disconnect(conn);
        if (error)
            *error = noDisplay(QStringLiteral("The X display \"%1\" cannot be opened")
                                      .arg(QString::fromLocal8Bit(std::getenv("DISPLAY"))));
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // XCB gives the default screen only as a number, so the iterator is stepped that many times;
    // screen 1 takes one step. The rem test stops it at the end of the list.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        if (error)
            *error = noDisplay(QStringLiteral("The X display has no screen"));
        return nullptr;
    }
    return std::unique_ptr<XConnection>(new XConnection(conn, it.data));
}

XConnection::~XConnection()
{
    xcb_disconnect(m_conn);
}

bool XConnection::hasExtension(xcb_extension_t *ext) const
{
    // XCB caches this reply and owns it with the connection, so unlike the other replies it must
    // not be freed.
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(m_conn, ext);
    return data && data->present;
}

xcb_atom_t internAtom(xcb_connection_t *c, const char *name, bool create)
{
    // The third argument is only_if_exists: 1 makes the server answer with no atom for an unknown
    // name instead of creating it.
    auto r = xreply(xcb_intern_atom_reply(c, xcb_intern_atom(c, create ? 0 : 1, std::uint16_t(std::strlen(name)), name),
                                          nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_connection_t *c, xcb_atom_t atom)
{
    auto reply = xreply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply)
        return {};
    // The name in the reply has no terminating zero, so its length must be passed along.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

std::vector<std::uint32_t> propertyValues32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type, std::uint32_t maxValues)
{
    auto r = xreply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, maxValues), nullptr));
    // On a type mismatch the server still replies, naming the actual type but sending no values,
    // so a non-null reply alone proves nothing.
    if (!r || r->format != 32 || r->type != type)
        return {};
    const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(r.get()));
    // The length is in bytes: 12 bytes make three values.
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(r.get()) / 4);
}

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace zv
