#pragma once
// The pointer, drawn into grabbed pictures. X screen grabs never contain the cursor (the server draws
// it on a separate plane), so the screen back end asks XFixes for the current cursor image and its
// position and blends it in. The image is fetched again only when XFixes reports a new cursor serial.
// Used from the grabber's thread only.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>

namespace zv {

class XConnection;

class CursorOverlay {
public:
    // False when the server lacks XFixes 2 (no cursor is then drawn).
    bool init(XConnection &conn);
    // Asks the server where the pointer is now and how it looks; false when there is none to draw.
    // `origin` is the root pixel that the picture's top-left pixel shows.
    bool locate(QPoint origin);
    // Where the pointer was found last, in picture pixels (it may reach outside the picture), and the
    // serial of its image: a change of either changes the picture.
    QRect rect() const { return QRect(m_at, m_cursor.size()); }
    std::uint32_t serial() const { return m_serial; }
    // Blends the pointer, as last located, into the picture.
    void drawInto(QImage &picture) const;

private:
    XConnection *m_conn = nullptr;
    QImage m_cursor;  // premultiplied ARGB
    QPoint m_at;
    std::uint32_t m_serial = 0;
    bool m_haveSerial = false;
};

} // namespace zv
