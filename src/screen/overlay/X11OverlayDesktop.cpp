/*
 * Reports monitors, windows and the overlay's own frame as y-up rectangles, and converts back to
 * Qt's coordinates when the overlay is moved. Monitors are read over a connection of this object's
 * own, opened at the first request and kept in m_conn. The overlay widget is held by a QPointer,
 * so once it is destroyed the queries about it give 0, an empty rectangle or false, and moving it
 * does nothing.
 */
#include "screen/overlay/X11OverlayDesktop.h"

#include "platform/capture/Displays.h"
#include "platform/x11/XConnection.h"
#include "platform/desktop/X11WindowList.h"
#include "ui/base/KitGeometry.h"

namespace zv::overlay {

X11OverlayDesktop::X11OverlayDesktop(QWidget *window, std::function<void()> moved)
    : m_window(window), m_moved(std::move(moved)), m_windows(std::make_unique<X11WindowList>())
{
}

X11OverlayDesktop::~X11OverlayDesktop() = default;

std::vector<OverlayScreen> X11OverlayDesktop::screens() const
{
    // A connection that has died is replaced at the next call; if none can be opened the list is
    // empty.
    if (!m_conn || !m_conn->isAlive()) {
        MaybeError error;
        m_conn = XConnection::open(&error);
        if (!m_conn)
            return {};
    }
    std::vector<OverlayScreen> out;
    for (const DisplayInfo &d : Displays::list(*m_conn))
        out.push_back({d.id, kit::screenRectFromQt(QRectF(d.bounds)), 1.0});
    return out;
}

std::vector<OverlayWindowInfo> X11OverlayDesktop::windows() const
{
    std::vector<OverlayWindowInfo> out;
    for (const X11WindowInfo &w : m_windows->windows())
        out.push_back({w.id, kit::screenRectFromQt(QRectF(w.frame)), w.onScreen, w.pickable});
    return out;
}

std::uint32_t X11OverlayDesktop::overlayWindowNumber() const
{
    return m_window ? std::uint32_t(m_window->winId()) : 0;
}

QRectF X11OverlayDesktop::overlayFrame() const
{
    return m_window ? kit::screenRectFromQt(QRectF(m_window->geometry())) : QRectF();
}

bool X11OverlayDesktop::overlayVisible() const { return m_window && m_window->isVisible(); }

void X11OverlayDesktop::moveOverlay(const QRectF &frame)
{
    if (!m_window)
        return;
    m_window->hide();
    m_window->setGeometry(kit::screenRectToQt(frame).toRect());
    m_window->show();
    m_window->raise();
    // Runs last, when the widget already has its new geometry and is shown again.
    if (m_moved)
        m_moved();
}

} // namespace zv::overlay
