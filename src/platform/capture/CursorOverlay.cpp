/*
 * Fetches the X pointer through XFixes and paints it into a grabbed picture. init() must succeed
 * first; then locate() refreshes image and position, and drawInto() paints what was found last.
 * When locate() fails the old state remains, so callers go by its result.
 */
#include "platform/capture/CursorOverlay.h"

#include <xcb/xfixes.h>

#include <QPainter>

#include <cstring>

#include "platform/x11/XConnection.h"

namespace zv {

bool CursorOverlay::init(XConnection &conn)
{
    if (!conn.hasExtension(&xcb_xfixes_id))
        return false;
    auto v = xreply(xcb_xfixes_query_version_reply(conn.get(), xcb_xfixes_query_version(conn.get(), 4, 0), nullptr));
    if (!v || v->major_version < 2)
        return false;
    m_conn = &conn;
    return true;
}

bool CursorOverlay::locate(QPoint origin)
{
    if (!m_conn)
        return false;
    xcb_connection_t *c = m_conn->get();
    auto reply = xreply(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!reply || reply->width == 0 || reply->height == 0)
        return false;
    // The flag makes the first call copy the image whatever its serial is.
    if (!m_haveSerial || reply->cursor_serial != m_serial) {
        // XFixes hands premultiplied ARGB as 32-bit words, which is QImage's ARGB32_Premultiplied.
        QImage cursor(reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
        const std::uint32_t *src = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
        for (int y = 0; y < cursor.height(); ++y)
            std::memcpy(cursor.scanLine(y), src + std::size_t(y) * reply->width, std::size_t(reply->width) * 4);
        m_cursor = cursor;
        m_serial = reply->cursor_serial;
        m_haveSerial = true;
    }
    // The hotspot is taken off to get the image's corner: pointer x 500, hotspot 4 and origin 100
    // give 396.
    m_at = QPoint(reply->x - reply->xhot - origin.x(), reply->y - reply->yhot - origin.y());
    return true;
}

void CursorOverlay::drawInto(QImage &picture) const
{
    if (m_cursor.isNull() || !rect().intersects(picture.rect()))
        return;
    QPainter p(&picture);
    p.drawImage(m_at, m_cursor);
}

} // namespace zv
