#pragma once
// Window back end: the picture of one X window by its id, taken from the window's own off-screen
// pixmap (XComposite), so the window's content is captured wherever it lies and whatever covers it.
// The window is redirected (automatic mode, the server keeps painting the screen) for the grabber's
// lifetime. A window frame of the window manager is not part of the client window, so the picture
// holds the window's content without its frame.
//
// Not a streaming source: the engine's frame clock calls grab() on the main thread.
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Error.h"

namespace zv {

class XConnection;

struct WindowInfo {
    std::uint32_t id = 0;
    QString title;
    QRect bounds;  // root pixels, y down, without the border
    bool viewable = false;
};

class WindowGrabber {
public:
    explicit WindowGrabber(std::uint32_t window);
    ~WindowGrabber();
    WindowGrabber(const WindowGrabber &) = delete;
    WindowGrabber &operator=(const WindowGrabber &) = delete;

    // Connects and redirects the window; kCaptureWindowGone when there is no such window.
    MaybeError open();

    enum class Status { Ok, NotViewable, Gone };
    // The window's current picture (Format_RGB32 or ARGB32_Premultiplied for windows with alpha). A null
    // image with NotViewable while the window is unmapped, with Gone once it was destroyed.
    QImage grab(Status *status = nullptr);
    // The window's current state as the window list would show it; viewable false when it is gone.
    WindowInfo info();

    std::uint32_t window() const { return m_window; }

    // Top-level client windows of the default display (_NET_CLIENT_LIST when a window manager keeps it,
    // else the mapped children of the root), bottom to top.
    static std::vector<WindowInfo> list();

private:
    std::uint32_t m_window;
    std::unique_ptr<XConnection> m_conn;
    bool m_redirected = false;
};

} // namespace zv
