/*
 * Answers which screen and window lie at a point, and moves the overlay to the screen in question.
 * Each query asks the desktop afresh, so two calls may see different states. Points are matched to
 * screens through screenAt, whose first hit wins, so the queries agree where monitors overlap.
 */
#include "screen/overlay/OverlayScreens.h"

#include "screen/overlay/OverlayGeometry.h"

namespace zv::overlay {

std::optional<OverlayScreen> OverlayScreens::screenAt(const QPointF &global) const
{
    for (const OverlayScreen &s : m_desktop.screens())
        if (containsPoint(s.frame, global))
            return s;
    return std::nullopt;
}

QPointF OverlayScreens::localPosition(const QPointF &global) const
{
    // On a screen whose frame starts at (1440, 0), the point (1500, 200) becomes (60, 200).
    if (const auto s = screenAt(global))
        return global - s->frame.topLeft();
    return global;
}

QPointF OverlayScreens::overlayPosition(const QPointF &global) const
{
    return global - m_desktop.overlayFrame().topLeft();
}

std::uint32_t OverlayScreens::displayIDAt(const QPointF &global) const
{
    const auto s = screenAt(global);
    return s ? s->displayID : 0;
}

std::uint32_t OverlayScreens::windowAt(const QPointF &global) const
{
    // The same screen choice as every other query (the first that holds the point), so that the
    // full-screen exclusion and the rectangle agree when monitors overlap.
    const QRectF S = screenAt(global).value_or(OverlayScreen{}).frame;
    const std::uint32_t own = m_desktop.overlayWindowNumber();
    // Relies on the front-to-back order: the first window to pass the tests is the front-most one.
    for (const OverlayWindowInfo &w : m_desktop.windows()) {
        if (!w.onScreen)
            continue;
        const QRectF r = w.bounds;
        // A window of the screen's size and x that sits at y 0 counts as full-screen too: for a
        // screen at (1440, 180) sized 1280 x 720, one at (1440, 0).
        if (!containsPoint(r, global) || r == S || r == QRectF(S.x(), 0, S.width(), S.height()))
            continue;
        if (w.number == own || !w.pickable)
            continue;
        return w.number;
    }
    return 0;
}

std::optional<OverlayWindowInfo> OverlayScreens::find(std::uint32_t window) const
{
    // 0 stands for "no window" in this class, so it is never looked up.
    if (!window)
        return std::nullopt;
    for (const OverlayWindowInfo &w : m_desktop.windows())
        if (w.number == window)
            return w;
    return std::nullopt;
}

std::optional<OverlayScreen> OverlayScreens::screenOfWindow(std::uint32_t window) const
{
    const auto w = find(window);
    if (!w)
        return std::nullopt;
    const QRectF r = w->bounds;
    // A window pushed mostly below the screen has its centre on none, but an upper corner still
    // finds it.
    for (const QPointF probe : {r.center(), QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom())})
        if (auto s = screenAt(probe))
            return s;
    return std::nullopt;
}

QRectF OverlayScreens::localRectForWindow(std::uint32_t window, const QRectF &fallback) const
{
    const auto w = find(window);
    const auto s = screenOfWindow(window);
    // The two lookups read the window list separately, and the window may vanish in between, so
    // both are checked.
    if (!w || !s)
        return fallback;
    return w->bounds.translated(-s->frame.topLeft());
}

bool OverlayScreens::windowOnScreen(std::uint32_t window) const
{
    const auto w = find(window);
    return w && w->onScreen;
}

void OverlayScreens::moveOverlayTo(const OverlayScreen &screen) const
{
    const QRectF current = m_desktop.overlayFrame();
    // moveOverlay ends by showing the window, so a hidden overlay must not get there; with an
    // equal frame, hiding and showing it would be for nothing.
    if (!m_desktop.overlayVisible() || screen.frame == current)
        return;
    m_desktop.moveOverlay(screen.frame);
}

void OverlayScreens::updateScreenForPoint(const QPointF &global) const
{
    if (const auto s = screenAt(global))
        moveOverlayTo(*s);
}

void OverlayScreens::updateScreenForWindow(std::uint32_t window) const
{
    if (const auto s = screenOfWindow(window))
        moveOverlayTo(*s);
}

} // namespace zv::overlay
