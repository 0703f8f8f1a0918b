#pragma once
// The recording controls of a screen recording: a small frameless window that stays on top beside the
// status item, holding a stop button, a pause/resume button and the elapsed time. A tray icon cannot host
// a view of its own, so the status item shows this window while a screen recording runs and hides it
// otherwise; it is built and driven by OTStatusBar alone.
//
// The window never takes the keyboard focus, so pressing its buttons leaves the recorded program in
// front. Main thread only.
#include <QRect>
#include <QSize>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zv {

class QNMoveView;

class StatusControlWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{128, 30};

    StatusControlWindow();

    QNMoveView *mainControlView() const { return m_view; }
    QPushButton *screenRecordStartBtn() const { return m_stop; } // the stop button
    QPushButton *screenRecordPauseBtn() const { return m_pause; }
    QLabel *screenRecordTimeLbl() const { return m_time; }

    // Images and colours for the appearance and the pause state (icon names as the status item keeps
    // them: "top_ic_logo_stop.pdf", ...).
    void applyLook(bool dark, bool paused);
    // Where the window goes: centred under (or, near the bottom, over) the tray icon's rectangle when the
    // desktop tells it, else the top-right corner of the available area, 8 pixels in. Global Qt coordinates.
    static QRect frameBeside(const QRect &trayIcon, const QRect &available, QSize size = kSize);

private:
    QNMoveView *m_view;
    QPushButton *m_stop;
    QPushButton *m_pause;
    QLabel *m_time;
};

// Icon names of the status item's controls.
QString stopIconName(bool dark);
QString pauseIconName(bool dark, bool paused);
QString idleIconName(bool dark);

} // namespace zv
