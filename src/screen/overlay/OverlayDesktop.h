#pragma once
// What the overlay needs to know of the desktop: the screens, the windows of every program in stacking
// order, and its own window. All of it is in the global y-up frame (origin at the primary screen's
// bottom-left corner, points), so that the overlay's rules never meet X11's y-down root coordinates;
// the X11 implementation (X11OverlayDesktop) converts once, with kit::screenRectFromQt.
//
// Called on the main thread only, from the pointer handlers; nothing is cached between calls.
#include <QRectF>

#include <cstdint>
#include <vector>

namespace zv::overlay {

struct OverlayScreen {
    std::uint32_t displayID = 0; // the id the capture layer's Displays gives this display
    QRectF frame;                // global y-up
    qreal pixelRatio = 1;        // pixels per point
};

struct OverlayWindowInfo {
    std::uint32_t number = 0; // the X window id of the top-level (client) window
    QRectF bounds;            // its outer frame (with the window manager's decorations), global y-up
    bool onScreen = false;    // mapped and not hidden
    bool pickable = true;     // false for desktops, docks, override-redirect windows (menus, cursors)
};

class OverlayDesktop {
public:
    virtual ~OverlayDesktop() = default;
    // The screens, in the order the system lists them.
    virtual std::vector<OverlayScreen> screens() const = 0;
    // Every top-level window, front to back, on screen or not.
    virtual std::vector<OverlayWindowInfo> windows() const = 0;
    // The overlay's own window: its number, its frame and whether it is shown.
    virtual std::uint32_t overlayWindowNumber() const = 0;
    virtual QRectF overlayFrame() const = 0;
    virtual bool overlayVisible() const = 0;
    // Hides the overlay's window, gives it the frame and shows it again.
    virtual void moveOverlay(const QRectF &frame) = 0;
};

} // namespace zv::overlay
