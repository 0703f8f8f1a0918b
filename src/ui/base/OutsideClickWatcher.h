#pragma once
// Closes a kit pop-up (menu panel, slider pop-over, message bubble) when the user is done with it.
//
// One watcher per pop-up window. While the pop-up is visible it calls onOutside() once for:
//  - a left-button press or release (the one chosen at construction) that lands in any window of this
//    application other than the pop-up, except on the widgets passed to setIgnoredWidget() (the anchor
//    that toggles the pop-up itself: its own click handler opens or closes it);
//  - the application losing focus (another program was clicked: the stand-in for a global monitor of
//    other programs' clicks, which X11 desktops do not give to ordinary clients);
//  - the Escape key pressed in any window of the application, when closesOnEscape (the default); the
//    key is then consumed.
// The click itself is never consumed: it reaches its target after onOutside() ran.
//
// Usage (in the pop-up's constructor):
//   m_watcher = new OutsideClickWatcher(this, [this] { hidden(); }, QEvent::MouseButtonRelease);
//   ...on showing: m_watcher->setIgnoredWidget(anchor);
// The watcher is a child of the pop-up and goes away with it. Main thread only.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zv::kit {

class OutsideClickWatcher final : public QObject {
public:
    OutsideClickWatcher(QWidget *popup, std::function<void()> onOutside,
                        QEvent::Type button = QEvent::MouseButtonRelease);
    ~OutsideClickWatcher() override;

    void setIgnoredWidget(QWidget *widget) { m_ignored = widget; }
    void setClosesOnEscape(bool on) { m_escape = on; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInsidePopupOrIgnored(QObject *receiver, const QPointF &globalPos) const;
    void fire();

    QWidget *m_popup;
    std::function<void()> m_onOutside;
    QEvent::Type m_button;
    QPointer<QWidget> m_ignored;
    bool m_escape = true;
    // One physical click reaches the filter several times (window, widget, parents); the first one
    // decides, the copies that follow are recognised by their type and time stamp.
    QEvent::Type m_lastType = QEvent::None;
    quint64 m_lastTimestamp = 0;
};

} // namespace zv::kit
