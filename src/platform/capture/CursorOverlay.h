#pragma once
// The pointer, drawn into grabbed pictures. X screen grabs never contain the cursor (the server draws
// it on a separate plane), so the screen back end asks XFixes for the current cursor image and its
// position and blends it in. The image is fetched again only when XFixes reports a new cursor serial.
// Used from the grabber's thread only.
#include <QImage>
#include <QPoint>

#include <cstdint>

namespace zv {

class XConnection;

class CursorOverlay {
public:
    // False when the server lacks XFixes 2 (no cursor is then drawn).
    bool init(XConnection &conn);
    // Draws the cursor into image, whose top-left pixel shows root pixel origin.
    void drawInto(QImage &image, QPoint origin);

private:
    XConnection *m_conn = nullptr;
    QImage m_cursor;  // premultiplied ARGB
    std::uint32_t m_serial = 0;
    bool m_haveSerial = false;
};

} // namespace zv
