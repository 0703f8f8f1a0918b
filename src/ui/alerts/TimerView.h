#pragma once
// TimerView: the countdown shown before a screen recording starts: large digits counting the seconds
// left over a dark panel, with a hint line under them. At zero the view takes itself out of its parent
// and then, one main-queue turn later, runs its block (which starts the recording) and frees itself.
//
//   QPointer<TimerView> countdown = TimerView::view();
//   countdown->setSeconds(3);
//   countdown->setAlertString(localized("Get Ready to Record..."));
//   countdown->setHander([this] { startRecording(); });
//   countdown->showInView(content, cropRect);        // grown to the panel's size, kept inside content
//   countdown->startTimer();                         // shows 3 at once, then 2, 1 and 0 a second apart
//   ...
//   countdown->removeFromSuperview();                // cancelled: the block will not run
//
// Counting runs on zv::mainClock() (monotonic, replaceable in tests). Taking the view out of its parent
// before zero (removeFromSuperview(), or setParent(nullptr)) cancels it: the ticks stop and the block is
// dropped. Frames are in the parent's coordinates. Main thread only.
#include <QWidget>

#include <functional>

#include "platform/core/Dispatch.h"
#include "ui/alerts/Countdown.h"

namespace zv {

namespace kit { class PlainLabel; }

class TimerView : public QWidget {
    Q_OBJECT
public:
    using Hander = std::function<void()>;

    // The panel's size: the least size of the overlay.
    static constexpr QSize kPanelSize{240, 180};

    // A new countdown view, in no parent; owned by the caller until showInView() hands it to a view.
    static TimerView *view();

    void setSeconds(long long seconds) { m_countdown.setSeconds(seconds); }
    long long seconds() const { return m_countdown.seconds(); }
    void setAlertString(const QString &text);
    const QString &alertString() const { return m_alertString; }
    void setHander(Hander hander) { m_hander = std::move(hander); }
    const Hander &hander() const { return m_hander; }
    void setShowStatusBarIcon(bool show) { m_showStatusBarIcon = show; }
    bool showStatusBarIcon() const { return m_showStatusBarIcon; }

    // Places the view over frame (in view's coordinates) and adds it to view, shown.
    void showInView(QWidget *view, const QRectF &frame);
    // Places it again for a new rectangle, against its parent (or the primary screen's available area
    // when it has none).
    void updateFrame(const QRectF &frame);
    // Starts counting: shows the first count at once and ticks every second.
    void startTimer();
    // Takes the view out of its parent and frees it; a countdown still running is cancelled.
    void removeFromSuperview();

    bool isVisable() const { return parentWidget() != nullptr; }
    QWidget *contentView() const { return m_contentView; }
    kit::PlainLabel *timeLbl() const { return m_timeLbl; }
    kit::PlainLabel *alertLbl() const { return m_alertLbl; }
    // Monotonic time (zv::mainClock()) at which counting started.
    double startTimeInterval() const { return m_countdown.startTime(); }
    bool isCounting() const { return m_timer.isActive(); }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TimerView();
    void tick();
    void cancel();
    void centrePanel();
    void place(const QRectF &frame, const QRectF &container);

    kit::Countdown m_countdown;
    QString m_alertString;
    Hander m_hander;
    bool m_showStatusBarIcon = false;
    bool m_finishing = false;
    RepeatingTimer m_timer;
    QWidget *m_contentView = nullptr;
    QWidget *m_contentBGView = nullptr;
    kit::PlainLabel *m_timeLbl = nullptr;
    kit::PlainLabel *m_alertLbl = nullptr;
};

} // namespace zv
