#pragma once
// The scheduling window: one shared window in which the user sets, for the next recording, a start time
// of day and a recording length. The screen-recording window opens it with both sections, the Audio tab
// with the length section only. "Done" hides it and hands its owner (start, length) in seconds, -1 for a
// section that is off; the close button only hides it and runs the owner's disappear handler. The window
// never records, stores settings or starts timers itself.
//
// Handlers belong to an owner: setHanders() replaces both handlers at once together with the owner, so a
// caller that opens the window never inherits another caller's handler, and once the owner object is
// destroyed neither of its handlers runs again.
//
// Usage (the screen-recording window):
//   auto *timer = RecordTimerWindow::window();
//   timer->setStartTI(settings.screenStartTimer()); timer->setDuration(settings.screenRecordDuration());
//   timer->setStartControlEnabed(true); timer->setStartControlOpened(startSeconds > 0);
//   timer->setDurationControlOpened(recordDuration > 0);
//   timer->setHanders(this, [this](std::int64_t start, std::int64_t length) { ... }, [this] { ... });
//   timer->setLevel(24); timer->setIsVisible(true); timer->orderFront();
// Main thread only.
#include "services/timer/RecordTimerModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

class BasePopView;
class TimerInputView;

class RecordTimerWindow : public QWidget {
    Q_OBJECT
public:
    using Hander = std::function<void(std::int64_t start, std::int64_t duration)>;
    using DisapperHander = std::function<void()>;

    // The shared window, made on the first call; not shown by this call.
    static RecordTimerWindow *window();

    void setStartControlEnabed(bool offered);
    bool startControlEnabed() const { return m_model.startControlEnabed; }
    void setStartControlOpened(bool on);
    bool startControlOpened() const { return m_model.startControlOpened; }
    void setDurationControlOpened(bool on);
    bool durationControlOpened() const { return m_model.durationControlOpened; }
    void setControlType(unsigned type);
    unsigned controlType() const { return m_model.controlType; }

    // Seconds of the day shown in the time entry.
    void setStartTI(std::int64_t seconds);
    std::int64_t startTI() const;
    // Loads the custom drop-downs from a length in seconds (the choice stays).
    void setDuration(std::int64_t seconds);
    std::int64_t duration() const;

    // Replaces both handlers and their owner (nullptr handlers for none). Nothing runs once owner is gone.
    void setHanders(const QObject *owner, Hander hander, DisapperHander disapperHander);
    // Drops the handlers, only when owner set them.
    void clearHanders(const QObject *owner);
    bool hasHanders() const { return bool(m_hander) || bool(m_disapperHander); }

    void setIsVisible(bool visible);
    void orderFront();
    // 24 keeps the window above others, every other level is a normal window.
    void setLevel(int level);
    int level() const { return m_level; }

    // "Done": hide, then the owner's handler with (startTI, duration).
    void doneAction();
    // Shows, hides and stacks the sections and sizes the window.
    void updateViews();

    // The switches and the choice with the drop-downs' and the time entry's current values.
    RecordTimerModel currentModel() const;
    static const RecordTimerModel::Heights &heights();

    // Views.
    QLabel *titleLbl = nullptr;
    QWidget *titleBar = nullptr, *contentCV = nullptr;
    QWidget *startCTView = nullptr, *startCTTitleView = nullptr, *startCTTimerView = nullptr;
    QLabel *startCTTitleLbl = nullptr, *startCTDescLbl = nullptr;
    QPushButton *startCTSwitch = nullptr;
    TimerInputView *startTIInputView = nullptr;
    QWidget *durationCrontrolView = nullptr, *durationCTTitleView = nullptr, *durationTimerView = nullptr;
    QLabel *durationCrontrolTitleLbl = nullptr, *durationCrontrolDescLbl = nullptr;
    QPushButton *durationCrontrolSwitch = nullptr;
    QPushButton *customBtn = nullptr, *min30Btn = nullptr, *min60Btn = nullptr;
    QWidget *customTimeView = nullptr;
    BasePopView *hourPopView = nullptr, *minPopView = nullptr, *secPopView = nullptr;
    QWidget *doneView = nullptr;
    QPushButton *doneBtn = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    RecordTimerWindow();
    void buildViews();
    void resetPopViews();
    void placeSwitchAfter(QPushButton *sw, QLabel *title);
    void styleSwitch(QPushButton *sw, bool on);

    RecordTimerModel m_model;
    Hander m_hander;
    DisapperHander m_disapperHander;
    QPointer<const QObject> m_owner;
    bool m_hasOwner = false;
    int m_level = 0;
};

} // namespace zv
