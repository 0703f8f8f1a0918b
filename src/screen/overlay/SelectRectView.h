#pragma once
// SelectRectView: the region-selection overlay on screen. It paints SelectRectModel (dimming outside the
// selection, the dashed border, the eight handles, the size label, the picking hint and the window
// notice) and feeds it the pointer and key events: those of the program's own windows through an
// application event filter, those of other programs through an X11PointerMonitor, and Escape pressed
// anywhere through a key grab of Escape alone, held only while the user picks (nothing chosen yet) and
// while no other window of the program has the keyboard focus. No other key of other programs is seen.
//
// A view made without a parent is its own window: transparent, frameless, above other windows, meant
// to cover one screen (give it that screen's geometry and show it). With a compositing manager the
// dimming is translucent; without one the window's shape leaves the selection out, so that the overlay
// never paints over what is recorded.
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

#include <memory>

#include "screen/overlay/SelectRectModel.h"

namespace zv {
class X11PointerMonitor;
class X11HotKeys;
} // namespace zv

namespace zv::overlay {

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

    // Whether the overlay paints translucently (a compositing manager runs); checked when it is shown.
    bool translucent() const { return m_translucent; }
    void refreshCompositing();

    SelectRectModel &model() { return *m_model; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void watch(bool on);
    void syncEscapeGrab();
    void updateShape();
    bool isOwnWindow(std::uint32_t window) const;
    QRectF toQt(const QRectF &r) const;

    std::unique_ptr<OverlayDesktop> m_desktop;
    bool m_onX11 = false;
    std::unique_ptr<SelectRectModel> m_model;
    std::unique_ptr<X11PointerMonitor> m_pointer;
    std::unique_ptr<X11HotKeys> m_escapeKeys;
    std::uint64_t m_escapeGrab = 0;
    bool m_translucent = false;
    bool m_watching = false;
};

} // namespace zv::overlay
