#pragma once
// Where the pointer, the screens and the windows under it lie relative to one another: the hit test of
// the overlay and the moves of its window onto the screen the user works on. Positions are global y-up
// points; the results that the overlay stores are in its view's frame (relative to the screen it covers).
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>

#include "screen/overlay/OverlayDesktop.h"

namespace zv::overlay {

class OverlayScreens {
public:
    explicit OverlayScreens(OverlayDesktop &desktop) : m_desktop(desktop) {}

    OverlayDesktop &desktop() const { return m_desktop; }

    // The first screen whose frame holds the point.
    std::optional<OverlayScreen> screenAt(const QPointF &global) const;
    // The position relative to the screen it is on (unchanged when it is on none).
    QPointF localPosition(const QPointF &global) const;
    // The position relative to the screen the overlay covers now.
    QPointF overlayPosition(const QPointF &global) const;
    // The display id of the screen under the point; 0 for none.
    std::uint32_t displayIDAt(const QPointF &global) const;
    // The front-most window that may be picked under the point; 0 for none (the bare desktop, a window
    // that covers the whole screen, the overlay itself).
    std::uint32_t windowAt(const QPointF &global) const;
    // The screen a window belongs to: the one holding its centre, else its top-left corner, else its
    // top-right corner; none when the window is unknown or on no screen.
    std::optional<OverlayScreen> screenOfWindow(std::uint32_t window) const;
    // The window's rectangle relative to its screen, not clipped to it; fallback when the window is
    // unknown or on no screen.
    QRectF localRectForWindow(std::uint32_t window, const QRectF &fallback) const;
    // Moves the overlay's window onto a screen when it is shown and covers another frame.
    void moveOverlayTo(const OverlayScreen &screen) const;
    void updateScreenForPoint(const QPointF &global) const;
    void updateScreenForWindow(std::uint32_t window) const;
    // Whether the window is known and on screen.
    bool windowOnScreen(std::uint32_t window) const;

private:
    std::optional<OverlayWindowInfo> find(std::uint32_t window) const;
    OverlayDesktop &m_desktop;
};

} // namespace zv::overlay
