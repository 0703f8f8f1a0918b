/*
 * Opens and closes the XCB connection and picks the screen that the display name selects. An
 * XConnection is built only after both succeeded, so its connection and screen pointers are set
 * for its whole life.
 */
#include "platform/capture/XConnection.h"

#include "platform/capture/CaptureTypes.h"

#include <cstdlib>

namespace zv {

std::unique_ptr<XConnection> XConnection::open(MaybeError *error)
{
    int screenNumber = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screenNumber);
    // A failed xcb_connect still returns a connection object, which has to be released too.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        if (error)
            *error = captureError(kCaptureNoDisplay,
                                  QStringLiteral("The X display \"%1\" cannot be opened")
                                      .arg(QString::fromLocal8Bit(std::getenv("DISPLAY"))));
        return nullptr;
    }
    // Steps to the chosen screen: ":0.1" gives number 1 and one step. If the server has fewer
    // screens, rem reaches 0.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        if (error)
            *error = captureError(kCaptureNoDisplay, QStringLiteral("The X display has no screen"));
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
    // XCB caches this answer and owns it, so it is not freed.
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(m_conn, ext);
    return data && data->present;
}

} // namespace zv
