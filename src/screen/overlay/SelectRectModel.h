#pragma once
// The region-selection overlay without a display: its state, the layout of its parts, their visibility,
// the picking and adjusting state machine, and the three handlers through which the owner (the
// screen-recording window) hears of it. SelectRectView paints it and feeds it the pointer and key
// events; tests drive it directly with OverlayEvent values and a fake OverlayDesktop.
//
// Frames: cropRect, selectRect and every layout rectangle are in the view's frame (y-up points relative
// to the screen the overlay covers, see OverlayGeometry.h); event positions are global y-up points.
//
// States: hovering (nothing confirmed, button up) -> drawing (button down) -> area, window or screen
// chosen (button up) -> adjusting (a handle or the move area held) -> back to chosen. Escape or the right
// button cancel: with nothing chosen the owner's quitHander runs; with a choice the owner is asked
// through shouldUpdateHander and the overlay goes back to hovering when it answers yes.
//
// Main thread only. Handlers are called synchronously from the operation that causes them.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>

#include "screen/overlay/OverlayGeometry.h"
#include "screen/overlay/OverlayScreens.h"

namespace zv::overlay {

// One pointer or key event as the overlay sees it.
struct OverlayEvent {
    enum Kind { Moved, LeftDown, LeftDragged, LeftUp, RightDown, RightUp, KeyDown, KeyUp };
    // Where it was sent: the overlay's own window, another window of this program, no window, or another
    // program (the global monitor).
    enum Origin { OverlayWindow, OtherProgramWindow, NoWindow, OtherProgram };
    Kind kind = Moved;
    Origin origin = OverlayWindow;
    QPointF global;          // global y-up points
    bool modifiers = false;  // Control, Shift, Alt or Super held
    bool escape = false;     // the key is Escape
};

// What the screen-recording window records: the display and the crop in that display's own pixels
// (y-up, origin at its bottom-left corner), clipped to the display; and the picked window, if any.
struct OverlayChoice {
    std::uint32_t displayID = 0;
    std::uint32_t windowNumber = 0;
    QRect crop; // empty when nothing of the selection lies on the display
};

class SelectRectModel {
public:
    using SelectHander = std::function<void(bool finished, std::uint32_t windowNumber, QRectF rect)>;
    using ShouldUpdateHander = std::function<void(bool, std::function<void(bool allow)> reply)>;
    using QuitHander = std::function<void()>;

    SelectRectModel(OverlayDesktop &desktop, LayoutMetrics metrics = {});
    ~SelectRectModel();
    SelectRectModel(const SelectRectModel &) = delete;
    SelectRectModel &operator=(const SelectRectModel &) = delete;

    // The owner's handlers; each is called only when set.
    SelectHander selectHander;
    ShouldUpdateHander shouldUpdateHander;
    QuitHander quitHander;
    // Told when the monitors are installed (true) or removed (false), so the view can start or stop
    // watching the desktop. Called from addMonitor/removeMonitor.
    std::function<void(bool)> monitorHook;
    // Told after every change that alters what is painted.
    std::function<void()> changed;

    // --- state readers
    QRectF cropRect() const { return m_cropRect; }
    QRectF selectRect() const { return m_selectRect; }
    std::uint32_t selectWindow() const { return m_selectWindow; }
    std::uint32_t displayID() const { return m_displayID; }
    bool enabled() const { return m_enabled; }
    bool didFinishPicker() const { return m_didFinishPicker; }
    bool enabledOtherEvent() const { return m_enabledOtherEvent; }
    bool cancelWindowRecord() const { return m_cancelWindowRecord; }
    bool needScaleLock() const { return m_needScaleLock; }
    QSizeF lockScale() const { return m_lockScale; }
    Grab grabbed() const { return m_grab; }
    bool picking() const { return m_monitoring && m_enabled && !m_didFinishPicker; }
    bool monitoring() const { return m_monitoring; }
    QSizeF frameSize() const;
    QSizeF minSize() const { return {kMinSide, kMinSide}; }
    QSizeF maxSize() const { return frameSize(); }
    QSizeF minSizeForLockScale(const QSizeF &lock) const { return overlay::minSizeForLockScale(lock); }
    QSizeF maxSizeForLockScale(const QSizeF &lock) const { return overlay::maxSizeForLockScale(lock, frameSize()); }
    // The choice to record, relative to the display it was confirmed on.
    OverlayChoice chosenArea() const;

    // --- layout and visibility as painted now
    const SelectRectLayout &layout() const { return m_layout; }
    QPointF markerCentre() const { return m_marker; }
    bool markerHidden() const { return m_markerHidden; }
    bool handlesHidden() const { return m_handlesHidden; }
    bool moveViewHidden() const { return m_moveHidden; }
    bool windowAlertHidden() const { return m_noticeHidden; }
    bool qualityHidden() const { return m_qualityHidden; }
    bool hintHidden() const { return m_didFinishPicker || !m_enabled; }

    // --- operations of the owner
    void setCropRect(const QRectF &r);
    void setSelectRect(const QRectF &r) { m_selectRect = r; }
    void setDisplayID(std::uint32_t id) { m_displayID = id; }
    void setEnabled(bool on);
    void setEnabledOtherEvent(bool on);
    void setSelectWindow(std::uint32_t window);
    void setCancelWindowRecord(bool on);
    void setDidFinishPicker(bool on);
    void hiddenSelectViews(bool hide);
    void setNeedScaleLock(bool on) { m_needScaleLock = on; }
    void setLockScale(const QSizeF &s) { m_lockScale = s; }
    QRectF updateCropSize(const QSizeF &size);
    void addMonitor();
    void removeMonitor();
    // Re-applies the layout after the view's frame changed (the overlay moved to another screen).
    void relayout() { setCropRect(m_cropRect); }

    // --- events
    // An event sent to this program's windows; answers true when it is to be swallowed.
    bool handleLocal(const OverlayEvent &e);
    // An event sent to another program (observe only).
    void handleGlobal(const OverlayEvent &e);
    void cancelPickerAction();

private:
    bool dispatch(const OverlayEvent &e);
    void moved(const OverlayEvent &e);
    void down(const OverlayEvent &e);
    void dragged(const OverlayEvent &e);
    void up(const OverlayEvent &e);
    void reset();
    QPointF viewPosition(const OverlayEvent &e) const;
    QRectF drawnRect(const QPointF &p) const;
    QRectF rectUnderPointer(std::uint32_t window) const;
    void applyMoveRule();
    void applyNoticeRule();
    void applyMarkerRule();
    void notify() { if (changed) changed(); }
    void select(bool finished, std::uint32_t window) { if (selectHander) selectHander(finished, window, m_cropRect); }

    OverlayScreens m_screens;
    LayoutMetrics m_metrics;
    SelectRectLayout m_layout;
    QRectF m_cropRect, m_selectRect;
    std::uint32_t m_selectWindow = 0, m_displayID = 0;
    bool m_enabled = false, m_didFinishPicker = false, m_enabledOtherEvent = false, m_cancelWindowRecord = false;
    bool m_needScaleLock = false;
    QSizeF m_lockScale;
    QPointF m_startPoint;
    bool m_didMove = false;
    Grab m_grab = Grab::None;
    QPointF m_startPosition;
    QPointF m_marker;
    bool m_monitoring = false;
    bool m_markerHidden = false, m_handlesHidden = true, m_moveHidden = true, m_noticeHidden = true,
         m_qualityHidden = true;
    // Reply blocks handed to the owner hold this weakly: a reply after the model is gone does nothing.
    std::shared_ptr<SelectRectModel *> m_self;
};

} // namespace zv::overlay
