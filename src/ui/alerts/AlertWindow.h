#pragma once
// AlertWindow: a small borderless message bubble shown just below a view, above that view's window. It
// goes away by itself 3 seconds after it was shown, at the next left-button release anywhere in the
// program (the bubble included), when the program loses focus to another one, when another bubble is
// shown, or when hidden() is called. At most one bubble is shown at a time.
//
//   QPointer<AlertWindow> bubble = AlertWindow::window();
//   bubble->setAlertString(text);                 // sized to the text (wrapped at 300 points)
//   bubble->setHander([] { ... });                // runs exactly once, when the bubble goes away
//   bubble->showForView(button);
//
// Ownership: the bubble frees itself (deleteLater) once it has gone away, so keep it in a QPointer. A
// bubble that is never shown is the caller's: delete it, or call hidden(), which runs the block and
// frees it. Deleting a bubble directly does not run its block. A bubble is shown once; the next message
// takes a new bubble. Main thread only; the time-out runs on zv::mainClock().
#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/core/Dispatch.h"

namespace zv {

namespace kit {
class OutsideClickWatcher;
class PlainLabel;
} // namespace kit

class AlertWindow : public QWidget {
    Q_OBJECT
public:
    using Hander = std::function<void()>;

    static constexpr double kTimeoutSeconds = 3.0;
    // The bubble's size before a message is set, and its text field's width; the difference is the
    // margin around the text.
    static constexpr QSize kInitialSize{220, 50};
    static constexpr int kFieldWidth = 200;

    // A new bubble, not shown.
    static AlertWindow *window();
    // The bubble shown now, if any.
    static AlertWindow *current();

    ~AlertWindow() override;

    void setAlertString(const QString &message);
    const QString &alertString() const { return m_alertString; }
    void setHander(Hander hander) { m_hander = std::move(hander); }
    void showForView(QWidget *view);
    // Makes the bubble go away now: runs the block, closes and frees the bubble. Only the first call
    // does anything.
    void hidden();
    bool isGone() const { return m_gone; }

    kit::PlainLabel *alertLbl() const { return m_alertLbl; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AlertWindow();
    void layoutField();

    QString m_alertString;
    Hander m_hander;
    kit::PlainLabel *m_alertLbl = nullptr;
    kit::OutsideClickWatcher *m_watcher = nullptr;
    TimerId m_timeout = 0;
    bool m_gone = false;
};

} // namespace zv
