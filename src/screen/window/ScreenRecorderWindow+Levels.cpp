// The screen window among the program's other windows: its level (stacked by the program itself, as no
// window manager handles it), the scheduling and settings windows it opens, the set length and the
// scheduled start, and the give-up question.
#include "screen/window/ScreenRecorderWindow.h"

#include "services/settings/GeneralSettingWindow.h"
#include "services/status/MenuAlertWindow.h"
#include "services/status/OTStatusBar.h"
#include "services/status/StatusControlWindow.h"
#include "services/timer/RecordTimerWindow.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Strings.h"
#include "platform/desktop/X11OwnWindows.h"
#include "screen/overlay/SelectRectView.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>


namespace zv {

// --- levels, schedule, settings window ---

void ScreenRecorderWindow::setLevel(int level, QWidget *front)
{
    m_level = level;
    if (m_front)
        m_front->removeEventFilter(this);
    m_front = level < 24 ? front : nullptr;
    if (m_front) {
        // No window manager stacks this window: it goes below the window in front itself, once that
        // is on the screen.
        m_front->installEventFilter(this);
        stackBelowFront();
    } else if (level >= 24 && isVisible()) {
        raiseAbove();
    }
}

void ScreenRecorderWindow::stackBelowFront()
{
    if (m_front && m_front->isVisible() && stackBelow(this, m_front))
        selectView->restacked();
}

void ScreenRecorderWindow::raiseAbove()
{
    raise();
    selectView->restacked();
    // The control windows and the tip float over the selection.
    if (recordControlWindow->isVisible())
        recordControlWindow->raise();
    if (isRecording())
        if (QWidget *controls = m_context.statusItem().controlWindow(); controls && controls->isVisible())
            controls->raise();
    if (MenuAlertWindow::hasCurrent() && MenuAlertWindow::window()->isVisible())
        MenuAlertWindow::window()->raise();
}

bool ScreenRecorderWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The window in front is mapped (and framed by the window manager) a moment after it is shown.
    if (watched == m_front && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate ||
                               event->type() == QEvent::UpdateRequest)) {
        const QPointer<ScreenRecorderWindow> self = this;
        Dispatch::after(0.05, this, [self] {
            if (self)
                self->stackBelowFront();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ScreenRecorderWindow::hideSchedulingWindow()
{
    RecordTimerWindow *timer = RecordTimerWindow::window();
    if (timer->isVisible() && timer->hasHanders()) {
        timer->setIsVisible(false);
        if (m_level == 8)
            setLevel(24);
    }
}

void ScreenRecorderWindow::setStartSeconds(std::int64_t seconds)
{
    if (m_flow)
        m_flow->setStartSeconds(seconds);
    else
        setStartAlert(-1);
}

void ScreenRecorderWindow::setRecordDuration(std::int64_t d)
{
    if (m_flow)
        m_flow->setRecordDuration(d); // shows it through showRecordDuration
    else
        showRecordDuration(d);
}

void ScreenRecorderWindow::durationControlAction()
{
    RecordTimerWindow *timer = RecordTimerWindow::window();
    setLevel(8, timer);
    timer->setLevel(24);
    if (timer->isVisible()) {
        timer->setIsVisible(false);
        setLevel(24);
        return;
    }
    GeneralSettings &settings = m_context.settings;
    timer->setStartTI(settings.screenStartTimer());
    timer->setDuration(settings.screenRecordDuration());
    timer->setStartControlEnabed(true);
    // A start armed for midnight (0) is still armed.
    timer->setStartControlOpened(startSeconds() >= 0);
    timer->setDurationControlOpened(recordDuration() > 0);
    timer->setHanders(
        this,
        [this, timer](std::int64_t start, std::int64_t length) {
            timer->setLevel(0);
            setLevel(24);
            GeneralSettings &s = m_context.settings;
            if (length != -1)
                s.setScreenRecordDuration(length);
            setRecordDuration(length);
            if (start != -1)
                s.setScreenStartTimer(start);
            setStartSeconds(start);
            timer->clearHanders(this);
        },
        [this, timer] {
            timer->setLevel(0);
            setLevel(24);
            timer->clearHanders(this);
        });
    timer->setIsVisible(true);
    timer->orderFront();
}

void ScreenRecorderWindow::settingAction()
{
    GeneralSettingWindow *settings = GeneralSettingWindow::window(m_context);
    setLevel(8, settings);
    settings->setLevel(24);
    settings->setDisapperHander(this, [this](GeneralSettingWindow *w) {
        w->setLevel(0);
        setLevel(24);
        w->setDisapperHander(this, nullptr);
    });
    Dispatch::after(0.3, this, [settings = QPointer<GeneralSettingWindow>(settings)] {
        if (!settings)
            return;
        settings->setIsVisible(true);
        settings->orderFront();
    });
}

void ScreenRecorderWindow::confirmGiveUp(std::function<void(bool exit)> block)
{
    if (m_confirming) {
        block(false);
        return;
    }
    m_confirming = true;
    QMessageBox box(QMessageBox::NoIcon, QString(), localized("Are you sure to quit the schedule recording?"));
    box.setTextFormat(Qt::PlainText);
    box.addButton(localized("Cancel"), QMessageBox::RejectRole);
    QPushButton *exitBtn = box.addButton(localized("Exit"), QMessageBox::AcceptRole);
    setLevel(8, &box);
    if (m_flow)
        m_flow->holdStart(true);
    QPointer<ScreenRecorderWindow> self = this;
    box.exec();
    if (!self)
        return;
    const bool chosen = box.clickedButton() == exitBtn;
    setLevel(24);
    setVisible(true);
    m_confirming = false;
    if (chosen) {
        block(true);
        return;
    }
    // The scheduled start may have come due while the question was open; it fires now.
    if (m_flow)
        m_flow->holdStart(false);
}

void ScreenRecorderWindow::cancelAction()
{
    hideMenus();
    if (startSeconds() >= 0) {
        confirmGiveUp([this](bool leave) {
            if (leave)
                exit();
        });
        return;
    }
    exit();
}

} // namespace zv
