#pragma once
// The overlay's window on a screen without a compositing manager. There a transparent pixel shows black,
// so the window may exist only where something is drawn: its shape is the overlay's own drawing (the
// frame around the selection, the handles, the labels; no dimming) and whatever its other children show
// (the settings panel, the countdown, an alert card), each as far as it paints opaque pixels. The rest of
// the screen, and above all the recorded rectangle, stays the screen itself.
//
// While the user picks, the pointer must still not reach the programs under the overlay: an invisible
// input catcher covers the window's screen directly below it; the overlay follows the pointer through
// its monitor as over any other program.
//
// With a compositing manager the window is whole and catches the pointer itself. Main thread only.
#include <QObject>
#include <QRegion>

#include <functional>
#include <memory>

class QWidget;

namespace zv {

class X11InputCatcher;

namespace overlay {

class OverlayWindowShape final : public QObject {
public:
    // window: the overlay's top-level; overlay: its child that draws the selection, whose drawing
    // `decorations` gives (in the window's coordinates).
    OverlayWindowShape(QWidget *window, QWidget *overlay, std::function<QRegion()> decorations);
    ~OverlayWindowShape() override;

    // Shaped to what is drawn (no compositing manager), or whole.
    void setShaped(bool on);
    bool shaped() const { return m_shaped; }
    // The pointer is caught over the whole window (while the user picks).
    void setCatching(bool on);
    // Applies the shape and the catcher again: after anything drawn changed, and after the window was
    // restacked (the catcher stays directly below it).
    void update();

    // The region applied last (tests): empty while whole.
    QRegion region() const { return m_region; }
    bool catcherShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchChild(QObject *child);
    QRegion childrenRegion() const;

    QWidget *m_window;
    QWidget *m_overlay;
    std::function<QRegion()> m_decorations;
    std::unique_ptr<X11InputCatcher> m_catcher;
    bool m_shaped = false;
    bool m_catching = false;
    bool m_applying = false;
    QRegion m_region;
};

} // namespace overlay
} // namespace zv
