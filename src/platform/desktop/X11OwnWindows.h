#pragma once
// What the program asks of the X server about its own top-level windows beyond what Qt offers, made on
// Qt's own X connection so that each request is ordered with Qt's requests for the same window. Off X11
// (offscreen, Wayland) every call does nothing (and stackBelow answers false).
//
// Main thread only.
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <optional>

class QWidget;

namespace zv {

// The part of a top-level window that exists on the screen (its bounding shape), in the widget's
// coordinates: nullopt is the whole window; an empty region leaves nothing of it (which QWidget::setMask
// cannot say: an empty mask means none). Pointer input goes only where the window exists.
void setWindowShape(QWidget *window, const std::optional<QRegion> &region);

// Puts a window that no window manager handles (Qt::BypassWindowManagerHint) directly below another
// top-level window of the program: below the frame a window manager draws around `front`, if any.
// False when `front` is not on the screen (yet).
bool stackBelow(QWidget *window, QWidget *front);

// An invisible window that takes the pointer's presses, releases and motion over a rectangle of the
// screen, so that they reach no other program, while it lies directly below one window of the program.
// Nothing is reported: the program sees the pointer through its own monitor (X11PointerMonitor). A
// window manager never handles it.
class X11InputCatcher {
public:
    X11InputCatcher() = default;
    ~X11InputCatcher();
    X11InputCatcher(const X11InputCatcher &) = delete;
    X11InputCatcher &operator=(const X11InputCatcher &) = delete;

    // Covers `rootRect` (root-window pixels) directly below `above`'s window; again after every move or
    // restacking of `above`.
    void show(const QRect &rootRect, QWidget *above);
    void hide();
    bool shown() const { return m_shown; }
    // Its X window (0 before the first show).
    std::uint32_t window() const { return m_window; }

private:
    std::uint32_t m_window = 0;
    bool m_shown = false;
};

} // namespace zv
