#pragma once
// MenuAlertWindow: the balloon that, the first time a user ever starts a screen recording, points at
// the status item ("Click the icon in the tray to stop recording", "OK"). The screen-recording window uses it
// as the gate before its countdown:
//
//   MenuAlertWindow::window()->hidden();                 // take down a tip still shown
//   MenuAlertWindow *tip = MenuAlertWindow::window();
//   tip->hander = [this] { startCountdown(); };
//   tip->showForMenu(context.statusItem().mainItemFrame());
//
// showForMenu shows the balloon only when the user default "ShowMenuAlert" is not yet YES (and sets it,
// written at once); otherwise it runs hander straight away. "OK" runs hander and closes the balloon;
// hidden() closes it without running hander. At most one tip exists: window() answers the current one,
// or makes a fresh one (no handler, the default text) when there is none. Main thread only.
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include "services/status/TipPlacement.h"

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

inline constexpr char kShowMenuAlertKey[] = "ShowMenuAlert";

class MenuAlertWindow : public QWidget {
    Q_OBJECT
public:
    static MenuAlertWindow *window();
    // Whether there is a current tip now.
    static bool hasCurrent();

    // Shows the balloon beside the status item's rectangle (global Qt coordinates), on the screen's
    // free area away from the tray's edge (TipPlacement), or runs hander at once when the balloon was
    // shown before.
    void showForMenu(const QRect &statusItemFrame);
    // Closes the tip without running hander; there is no current tip afterwards.
    void hidden();
    // The "OK" button: runs hander, then closes the tip.
    void hiddenAction();

    // Sets the text and resizes the balloon around its centre to fit it (wrapped at 300 pixels).
    void setAlertString(const QString &text);
    QString alertString() const { return m_alertString; }

    std::function<void()> hander;

    QLabel *alertLbl() const { return m_alertLbl; }
    QPushButton *closeBtn() const { return m_closeBtn; }
    // The side that carries the arrow, and the arrow's middle along it.
    TipSide arrowSide() const { return m_arrowSide; }
    int arrowAt() const { return m_arrowAt; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MenuAlertWindow();
    void reset();
    void layoutContents();
    void setArrow(TipSide side, int at);
    // The balloon's box (the window without the arrow's room) and its outline with the arrow.
    QRect box() const;
    QPainterPath balloon() const;

    QString m_alertString;
    QLabel *m_alertLbl;
    QPushButton *m_closeBtn;
    TipSide m_arrowSide = TipSide::Top;
    int m_arrowAt = 0;
};

} // namespace zv
