#pragma once
// SelectRectView: the region-selection overlay on screen. It paints SelectRectModel (dimming outside the
// selection, the dashed border, the eight handles, the size label, the picking hint and the window
// notice) and feeds it the pointer and key events: those of the program's own windows through an
// application event filter, those of other programs through an X11PointerMonitor, and Escape pressed
// anywhere through a key grab of Escape alone, held only while the user picks (nothing chosen yet) and
// while no other window of the program has the keyboard focus. No other key of other programs is seen.
//
// A view made without a parent is its own window: transparent, frameless, above other windows and out
// of the window manager's hands, meant to cover one screen (give it that screen's geometry and show it).
// With a compositing manager the dimming is translucent. Without one nothing translucent is drawn: a
// frame around the selection stands in for the dimming, the window exists only where something is drawn
// (OverlayWindowShape), so the overlay never paints over what is recorded, and the screen under it stays
// as it is. The compositor is followed while the overlay shows.
//
// For the screen-recording window:
//
//   auto *overlay = new SelectRectView;                    // its own window
//   overlay->setGeometry(QGuiApplication::screens().first()->geometry());
//   overlay->setSelectHander([](bool finished, std::uint32_t window, QRectF rect) { ... });
//   overlay->setShouldUpdateHander([](bool, auto reply) { reply(askUser()); });
//   overlay->setQuitHander([] { finishWithoutRecording(); });
//   overlay->show();
//   ...
//   OverlayChoice c = overlay->chosenArea();   // display id + crop in that display's pixels (y-up),
//                                              // clipped to the display; c.windowNumber for a window
//   overlay->setCancelWindowRecord(true);      // record the picked window as a plain area
//   overlay->updateCropSize({1280, 720});      // a typed size; returns the new cropRect
//   overlay->setEnabled(false);                // while recording: decorations hidden, clicks ignored
//   overlay->removeMonitor();                  // when the recording ends
//
// Handlers run on the main thread, from inside the event that caused them. Main thread only.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QColor;
class QPainter;

#include "screen/overlay/SelectRectModel.h"

namespace zv {
class DesktopWatch;
class X11PointerMonitor;
class X11HotKeys;
} // namespace zv

namespace zv::overlay {

class OverlayWindowShape;

class SelectRectView : public QWidget {
    Q_OBJECT
public:
    explicit SelectRectView(QWidget *parent = nullptr);
    // On a desktop of the caller's (tests of the windows built on the overlay): the view then watches
    // only the program's own events, and neither the X display's pointer nor Escape.
    SelectRectView(QWidget *parent, std::unique_ptr<OverlayDesktop> desktop);
    ~SelectRectView() override;

    // Makes a top-level widget the overlay's kind of window (done for a view without a parent).
    static void prepareWindow(QWidget *window);

    void setSelectHander(SelectRectModel::SelectHander h) { m_model->selectHander = std::move(h); }
    void setShouldUpdateHander(SelectRectModel::ShouldUpdateHander h) { m_model->shouldUpdateHander = std::move(h); }
    void setQuitHander(SelectRectModel::QuitHander h) { m_model->quitHander = std::move(h); }

    QRectF cropRect() const { return m_model->cropRect(); }
    QRectF selectRect() const { return m_model->selectRect(); }
    std::uint32_t selectWindow() const { return m_model->selectWindow(); }
    std::uint32_t displayID() const { return m_model->displayID(); }
    bool enabled() const { return m_model->enabled(); }
    QSizeF minSize() const { return m_model->minSize(); }
    QSizeF maxSize() const { return m_model->maxSize(); }
    OverlayChoice chosenArea() const { return m_model->chosenArea(); }

    void setEnabled(bool on) { m_model->setEnabled(on); }
    void setCancelWindowRecord(bool on) { m_model->setCancelWindowRecord(on); }
    void setSelectWindow(std::uint32_t window) { m_model->setSelectWindow(window); }
    void hiddenSelectViews(bool hide) { m_model->hiddenSelectViews(hide); }
    QRectF updateCropSize(const QSizeF &size) { return m_model->updateCropSize(size); }
    void addMonitor() { m_model->addMonitor(); }
    void removeMonitor() { m_model->removeMonitor(); }
    // Takes the view out of its parent (or closes its window), with the monitors removed first.
    void removeFromSuperview();

    // Whether the overlay paints translucently (a compositing manager runs); followed while it exists.
    bool translucent() const { return m_translucent; }
    void refreshCompositing();
    // The workspace the window manager shows (none off X11 or without one); desktopChanged runs after
    // it, or the compositor, changed.
    std::optional<std::uint32_t> currentWorkspace() const;
    std::function<void()> desktopChanged;
    // The owner raised or restacked the window: what keeps the pointer from other programs follows it.
    void restacked();
    OverlayWindowShape *windowShape() const { return m_shape.get(); }

    SelectRectModel &model() { return *m_model; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void watch(bool on);
    void syncEscapeGrab();
    void updateShape();
    QRegion drawnRegion() const;
    QRectF hintRect() const;
    void paintTranslucent(QPainter &p);
    void paintOpaque(QPainter &p);
    void paintMoveCross(QPainter &p);
    static void paintPlate(QPainter &p, const QRectF &r, const QColor &fill, qreal radius, const QColor &ink,
                           const QString &text, int flags);
    bool isOwnWindow(std::uint32_t window) const;
    QRectF toQt(const QRectF &r) const;

    std::unique_ptr<OverlayDesktop> m_desktop;
    bool m_onX11 = false;
    std::unique_ptr<DesktopWatch> m_desktopWatch;
    std::unique_ptr<OverlayWindowShape> m_shape;
    std::unique_ptr<SelectRectModel> m_model;
    std::unique_ptr<X11PointerMonitor> m_pointer;
    std::unique_ptr<X11HotKeys> m_escapeKeys;
    std::uint64_t m_escapeGrab = 0;
    bool m_translucent = false;
    bool m_watching = false;
};

} // namespace zv::overlay
