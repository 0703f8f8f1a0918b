/*
 * Keeps the state of picking and adjusting a recording area and moves it on with each pointer and
 * key event. handleLocal and handleGlobal filter what arrives and pass it to dispatch, which leads
 * to moved, down, dragged, up or cancelPickerAction. Those change the crop, the picked window and
 * the chosen flag through the setters, which recompute the hidden flags and call notify; the owner
 * then hears of the crop through select. Once a choice stands, the selection rectangle is copied
 * from the crop, and chosenArea turns it into display pixels.
 */
#include "screen/overlay/SelectRectModel.h"

#include <algorithm>
#include <cmath>

namespace zv::overlay {

SelectRectModel::SelectRectModel(OverlayDesktop &desktop, LayoutMetrics metrics)
    : m_screens(desktop), m_metrics(metrics), m_self(std::make_shared<SelectRectModel *>(this))
{
    setEnabled(true);
    applyNoticeRule();
    setCropRect({});
    setDidFinishPicker(false);
    m_qualityHidden = true;
    m_monitoring = true; // the view starts watching once it has wired monitorHook
}

SelectRectModel::~SelectRectModel() = default;

QSizeF SelectRectModel::frameSize() const { return m_screens.desktop().overlayFrame().size(); }

// ---------------------------------------------------------------- state and layout

void SelectRectModel::setCropRect(const QRectF &r)
{
    // The layout is computed from the rounded rectangle, not from r, so the painted parts and the
    // reported crop agree.
    m_cropRect = roundedRect(r);
    m_layout = layoutFor(m_cropRect, frameSize(), m_metrics);
    m_qualityHidden = m_cropRect.size() == QSizeF(0, 0) || !m_enabled;
    notify();
}

void SelectRectModel::applyMarkerRule()
{
    m_markerHidden = (m_didFinishPicker && !m_enabled) ? true : m_enabledOtherEvent;
}

void SelectRectModel::applyMoveRule()
{
    // A picked window hides the move area unless its window recording was cancelled. So does a
    // crop that leaves no room to move, such as (0, 0, 1920, 1080) on a 1920 by 1080 screen.
    m_moveHidden = !(m_didFinishPicker && m_enabled && (m_selectWindow == 0 || m_cancelWindowRecord) &&
                     m_cropRect != QRectF(QPointF(0, 0), frameSize()));
}

void SelectRectModel::applyNoticeRule() { m_noticeHidden = !(m_selectWindow != 0 && m_enabled && !m_cancelWindowRecord); }

void SelectRectModel::setEnabled(bool on)
{
    m_enabled = on;
    applyMarkerRule();
    hiddenSelectViews(!on);
}

void SelectRectModel::setEnabledOtherEvent(bool on)
{
    m_enabledOtherEvent = on;
    applyMarkerRule();
    notify();
}

void SelectRectModel::setSelectWindow(std::uint32_t window)
{
    // Stored before setCancelWindowRecord, whose rules read it. A new window starts uncancelled,
    // while 0 leaves the cancel flag as it was and does not apply the move rule, so the callers
    // here apply it afterwards.
    m_selectWindow = window;
    if (window)
        setCancelWindowRecord(false);
    applyNoticeRule();
    notify();
}

void SelectRectModel::setCancelWindowRecord(bool on)
{
    m_cancelWindowRecord = on;
    applyNoticeRule();
    applyMoveRule();
    notify();
}

void SelectRectModel::setDidFinishPicker(bool on)
{
    m_didFinishPicker = on;
    applyMarkerRule();
    if (!on) {
        m_selectRect = QRectF();
        // Through the setter, so that the window notice goes with the window.
        setSelectWindow(0);
    }
    m_handlesHidden = !(m_didFinishPicker && m_enabled);
    applyMoveRule();
    notify();
}

void SelectRectModel::hiddenSelectViews(bool hide)
{
    m_handlesHidden = !m_didFinishPicker || hide;
    m_moveHidden = !m_didFinishPicker || hide;
    m_noticeHidden = !(!hide && m_selectWindow != 0 && !m_cancelWindowRecord);
    m_qualityHidden = hide || m_cropRect.size() == QSizeF(0, 0);
    // A handle held at this moment is let go, so further drags move no edge until the next press.
    m_grab = Grab::None;
    notify();
}

QRectF SelectRectModel::updateCropSize(const QSizeF &size)
{
    if (size == m_cropRect.size())
        return m_cropRect;
    const QSizeF lock = m_needScaleLock ? m_lockScale : QSizeF();
    setCropRect(typedCropRect(m_cropRect, size, frameSize(), lock));
    m_selectRect = m_cropRect;
    // A typed size makes the selection an area; through the setter, so the window notice goes too.
    setSelectWindow(0);
    applyMoveRule();
    notify();
    return m_cropRect;
}

OverlayChoice SelectRectModel::chosenArea() const
{
    OverlayChoice choice{m_displayID, m_selectWindow, {}};
    const auto screens = m_screens.desktop().screens();
    const auto it = std::find_if(screens.begin(), screens.end(),
                                 [&](const OverlayScreen &s) { return s.displayID == m_displayID; });
    if (it == screens.end())
        return choice;
    // The selection is relative to the screen the overlay covers; the crop is relative to the display it
    // was confirmed on, and never reaches past it (a picked window may).
    const QRectF global = m_selectRect.translated(m_screens.desktop().overlayFrame().topLeft());
    const QRectF local = global.translated(-it->frame.topLeft()) & QRectF(QPointF(0, 0), it->frame.size());
    if (local.isEmpty())
        return choice;
    const qreal k = it->pixelRatio;
    // Edges are rounded outwards to include partly covered pixels: at a ratio of 1.25, 10 to 110
    // points is 12.5 to 137.5 pixels and becomes 12 to 138, a width of 126. The 1e-6 keeps
    // floating-point noise from adding a pixel.
    const int x0 = int(std::floor(local.left() * k + 1e-6)), y0 = int(std::floor(local.top() * k + 1e-6));
    const int x1 = int(std::ceil(local.right() * k - 1e-6)), y1 = int(std::ceil(local.bottom() * k - 1e-6));
    choice.crop = QRect(x0, y0, x1 - x0, y1 - y0);
    return choice;
}

// ---------------------------------------------------------------- monitors and dispatch

void SelectRectModel::addMonitor()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    if (monitorHook)
        monitorHook(true);
}

void SelectRectModel::removeMonitor()
{
    if (!m_monitoring)
        return;
    m_monitoring = false;
    if (monitorHook)
        monitorHook(false);
}

bool SelectRectModel::handleLocal(const OverlayEvent &e)
{
    if (!m_monitoring)
        return false;
    const bool key = e.kind == OverlayEvent::KeyDown || e.kind == OverlayEvent::KeyUp;
    // Keys typed into another window of the program (the settings or scheduling window) are that
    // window's: Escape there closes a field or the window, not the user's selection.
    if (e.origin != OverlayEvent::OverlayWindow && key)
        return false;
    // Once something is chosen, pointer events that hit no window are swallowed, and those for the
    // program's other windows go to them untouched. While picking, both reach dispatch, so the
    // selection follows the pointer there too.
    if (e.origin == OverlayEvent::NoWindow && m_didFinishPicker && e.kind != OverlayEvent::KeyDown)
        return true;
    if (e.origin != OverlayEvent::OverlayWindow && m_didFinishPicker && e.kind != OverlayEvent::KeyDown)
        return false;
    return dispatch(e);
}

void SelectRectModel::handleGlobal(const OverlayEvent &e)
{
    // The answer of dispatch is dropped, as these events can only be observed. A grabbed Escape
    // has to come this way, since handleLocal refuses keys that were not sent to the overlay.
    if (m_monitoring)
        dispatch(e);
}

bool SelectRectModel::dispatch(const OverlayEvent &e)
{
    switch (e.kind) {
    case OverlayEvent::KeyDown:
        if (!e.modifiers && m_enabled && e.escape) {
            cancelPickerAction();
            return true;
        }
        return false;
    case OverlayEvent::Moved: moved(e); return false;
    case OverlayEvent::RightDown:
        if (!m_enabled)
            return false;
        cancelPickerAction();
        return true;
    case OverlayEvent::LeftDown:
        if (m_enabled)
            down(e);
        return false;
    case OverlayEvent::LeftDragged: dragged(e); return false;
    case OverlayEvent::LeftUp:
        if (m_enabled)
            up(e);
        return false;
    default: return false;
    }
}

void SelectRectModel::cancelPickerAction()
{
    if (!m_didFinishPicker) {
        if (!quitHander)
            return;
        // Expires together with m_self when the model is destroyed, so after the handler no member
        // is touched unless the lock succeeds.
        const std::weak_ptr<SelectRectModel *> alive = m_self;
        quitHander(); // the owner may close the window and with it this model
        if (alive.lock())
            removeMonitor();
        return;
    }
    if (!shouldUpdateHander) {
        reset();
        return;
    }
    shouldUpdateHander(false, [weak = std::weak_ptr<SelectRectModel *>(m_self)](bool allow) {
        if (const auto self = weak.lock(); self && allow)
            (*self)->reset();
    });
}

void SelectRectModel::reset()
{
    setDidFinishPicker(false);
    select(false, 0);
}

// ---------------------------------------------------------------- pointer

QPointF SelectRectModel::viewPosition(const OverlayEvent &e) const
{
    // Always relative to the screen the overlay covers, so that a drag that crosses onto another screen
    // keeps one frame for its start and end.
    return m_screens.overlayPosition(e.global);
}

QRectF SelectRectModel::drawnRect(const QPointF &pos) const
{
    const QSizeF F = frameSize();
    // The pointer is held inside the screen, while the start point is taken as it is: from (100,
    // 100) to (-20, 300) the pointer counts as (0, 300), which gives 100 by 200 at (0, 100).
    const QPointF p(std::clamp(pos.x(), 0.0, F.width()), std::clamp(pos.y(), 0.0, F.height()));
    const QPointF s = m_startPoint;
    return QRectF(std::min(p.x(), s.x()), std::min(p.y(), s.y()), std::abs(p.x() - s.x()), std::abs(p.y() - s.y()));
}

QRectF SelectRectModel::rectUnderPointer(std::uint32_t window) const
{
    // The window relative to the screen the overlay covers (the pointer's), the frame it paints in, even
    // when the window's centre lies on another screen; the whole screen for none.
    const QRectF F(QPointF(0, 0), frameSize());
    if (!window)
        return F;
    const QRectF fallback = m_cropRect;
    if (!m_screens.screenOfWindow(window))
        return fallback;
    const QRectF local = m_screens.localRectForWindow(window, fallback);
    // Shifts from the window's own screen to the overlay's: 50 on a screen that starts at 1920
    // becomes 1970 when the overlay covers the screen that starts at 0.
    return local.translated(m_screens.screenOfWindow(window)->frame.topLeft() -
                            m_screens.desktop().overlayFrame().topLeft());
}

void SelectRectModel::moved(const OverlayEvent &e)
{
    m_marker = viewPosition(e);
    if (m_enabled && !m_didFinishPicker) {
        m_screens.updateScreenForPoint(e.global);
        setCropRect(rectUnderPointer(m_screens.windowAt(e.global)));
        select(false, 0);
    } else if (m_didFinishPicker && m_selectWindow != 0) {
        m_screens.updateScreenForWindow(m_selectWindow);
        if (m_screens.windowOnScreen(m_selectWindow)) {
            select(true, 0);
            select(true, m_selectWindow);
        }
    }
    notify();
}

void SelectRectModel::down(const OverlayEvent &e)
{
    const QPointF pos = viewPosition(e);
    if (!m_didFinishPicker) {
        setDidFinishPicker(false);
        m_startPoint = pos;
        setCropRect(QRectF(pos, QSizeF(0, 0)));
        m_didMove = false;
        select(false, 0);
        return;
    }
    m_grab = Grab::None;
    // The loop goes on after a hit, so where parts overlap the last one wins, and the move area,
    // tested last, beats the handles. q is the place inside the part that was pressed.
    for (int i = 0; i <= int(Grab::Move); ++i) {
        const bool isMove = i == int(Grab::Move);
        const QRectF frame = isMove ? m_layout.moveView : m_layout.handles[i];
        const bool hidden = isMove ? m_moveHidden : m_handlesHidden;
        const QPointF q = pos - frame.topLeft();
        if (!hidden && containsPoint(QRectF(QPointF(0, 0), frame.size()), q)) {
            m_grab = Grab(i);
            m_startPosition = q;
        }
    }
    // A press elsewhere inside an area moves it too. The offset is still taken from the move
    // view's corner, and may be negative, because dragged measures from there.
    if (m_grab == Grab::None && !m_moveHidden && containsPoint(m_cropRect, pos) && m_selectWindow == 0) {
        m_grab = Grab::Move;
        m_startPosition = pos - m_layout.moveView.topLeft();
    }
    notify();
}

void SelectRectModel::dragged(const OverlayEvent &e)
{
    const QPointF pos = viewPosition(e);
    if (!m_didFinishPicker) {
        setCropRect(drawnRect(pos));
        m_didMove = true;
        select(false, 0);
        return;
    }
    if (m_grab == Grab::None) {
        if (m_selectWindow == 0)
            return;
        m_screens.updateScreenForWindow(m_selectWindow);
        setCropRect(m_screens.localRectForWindow(m_selectWindow, m_cropRect));
        m_selectRect = m_cropRect;
        select(true, m_selectWindow);
        return;
    }
    const QRectF frame = m_grab == Grab::Move ? m_layout.moveView : m_layout.handles[int(m_grab)];
    // Measured against where the part is now, so each event gives the step still missing: held 3
    // inside a handle at 100, a pointer at 110 gives 10 - 3 = 7, and once the handle stands at 107
    // the same position gives 0. Fractions lost in rounding stay in the offset and count later.
    const QPointF q = pos - frame.topLeft();
    const float dx = std::nearbyint(float(q.x() - m_startPosition.x()));
    const float dy = std::nearbyint(float(q.y() - m_startPosition.y()));
    const Edges before = Edges::of(m_cropRect);
    Edges after = dragEdges(m_grab, before, dx, dy, frameSize());
    if (m_needScaleLock && !m_lockScale.isEmpty())
        after = lockEdges(m_grab, before, after, m_lockScale, frameSize());
    setCropRect(after.rect());
    m_selectRect = m_cropRect;
    // Adjusting a picked window turns it into an area. It is cleared before applyMoveRule, which
    // reads it.
    setSelectWindow(0);
    applyMoveRule();
    select(true, 0);
    notify();
}

void SelectRectModel::up(const OverlayEvent &e)
{
    if (m_didFinishPicker) {
        if (m_grab != Grab::None) {
            dragged(e);
            m_grab = Grab::None;
        }
        return;
    }
    const QPointF pos = viewPosition(e);
    const QRectF drawn = drawnRect(pos);
    // A click, or a drag shorter than kMinSide in either direction, picks what is under the
    // pointer instead of a tiny area.
    if (!m_didMove || drawn.width() < kMinSide || drawn.height() < kMinSide) {
        m_screens.updateScreenForPoint(e.global);
        const std::uint32_t w = m_screens.windowAt(e.global);
        setCropRect(rectUnderPointer(w));
        m_displayID = m_screens.displayIDAt(e.global);
        // A window exactly as large as the screen counts as the screen, so its number is not kept.
        if (m_cropRect.size() != frameSize())
            setSelectWindow(w);
    } else {
        setCropRect(drawn);
        // The display the region was drawn on: the one the overlay covers, wherever the button went up.
        const QPointF overlayCentre = m_screens.desktop().overlayFrame().center();
        m_displayID = m_screens.displayIDAt(overlayCentre);
    }
    m_selectRect = m_cropRect;
    // Comes after the window and the crop are settled, since the move rule reads both. The owner
    // is told last and finds the finished state.
    setDidFinishPicker(true);
    select(true, m_selectWindow);
}

} // namespace zv::overlay
