#pragma once
// The overlay's desktop on X11: the displays of the capture layer (RandR monitors, with the ids the
// capture engine takes), the window list of the X server, and the overlay's own Qt window. Root-window
// pixels (y down) become the overlay's global y-up frame here and nowhere else, through the kit's one
// conversion (kit::screenRectFromQt); Qt's global coordinates are root pixels on X11.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "screen/overlay/OverlayDesktop.h"

namespace zv {
class XConnection;
class X11WindowList;
} // namespace zv

namespace zv::overlay {

class X11OverlayDesktop final : public OverlayDesktop {
public:
    // window: the overlay's top-level window; moved runs after moveOverlay gave it another frame.
    X11OverlayDesktop(QWidget *window, std::function<void()> moved);
    ~X11OverlayDesktop() override;

    std::vector<OverlayScreen> screens() const override;
    std::vector<OverlayWindowInfo> windows() const override;
    std::uint32_t overlayWindowNumber() const override;
    QRectF overlayFrame() const override;
    bool overlayVisible() const override;
    void moveOverlay(const QRectF &frame) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_moved;
    mutable std::unique_ptr<XConnection> m_conn;
    std::unique_ptr<X11WindowList> m_windows;
};

} // namespace zv::overlay
