/*
 * Puts a recording on screen: it covers the first screen with the selection overlay, gathers the
 * user's choices and changes the look of the window as the recording moves on. The constructor
 * wires up the overlay and the sound source, but the engine and the flow exist only after start(),
 * so recorder calls that can come earlier test m_flow first. Requests are passed to the flow,
 * which calls back through the view methods for the setup, the countdown, the clock and failures.
 * Once m_closed is set by close(), the window cannot be started again.
 */
#include "screen/window/ScreenRecorderWindow.h"

#include "services/settings/GeneralSettingWindow.h"
#include "services/timer/RecordTimerWindow.h"
#include "services/windows/WindowMenu.h"
#include "audio/AVCaptureDevice+Plug.h"
#include "audio/AutoAudioCenter.h"
#include "engine/GeneralSettings.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Analytics.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/WorkspaceSticky.h"
#include "screen/overlay/SelectRectView.h"
#include "screen/window/ScreenCaptureEngine.h"
#include "screen/window/ScreenStatusItem.h"
#include "screen/window/ScreenWindowWidgets.h"
#include "ui/alerts/AlertWindow.h"
#include "ui/alerts/ErrorAlertView.h"
#include "ui/alerts/TimerView.h"
#include "ui/base/KitImages.h"
#include "ui/controls/VolumeBtn.h"
#include "ui/menus/BasePopView.h"
#include "ui/menus/PopMenu.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace zv {

using namespace screenwindow;

// The window has no Qt parent, so no parent widget deletes it; the caller gets the raw pointer.
ScreenRecorderWindow *ScreenRecorderWindow::window(const AppContext &context) { return new ScreenRecorderWindow(context); }
ScreenRecorderWindow *ScreenRecorderWindow::window() { return window(AppContext::program()); }

// The context is kept as a reference and is used again in close(), so it must outlive the window.
ScreenRecorderWindow::ScreenRecorderWindow(const AppContext &context) : QWidget(nullptr), m_context(context), m_status(screenStatusItem(context.statusItem()))
{
    setObjectName(QStringLiteral("ScreenRecorderWindow"));
    setWindowTitle(localized("Screen Recorder"));
    m_context.windowMenu.addWindowsItem(this, localized("Screen Recorder"));
    overlay::SelectRectView::prepareWindow(this);
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With no screen connected the geometry is an empty rectangle instead of a read past the end
    // of the list. The overlay below copies its size from rect(), so this has to come first.
    setGeometry(screens.isEmpty() ? QRect() : screens.first()->geometry());

    selectView = new overlay::SelectRectView(this);
    selectView->setGeometry(rect());
    selectView->setQuitHander([this] { exit(); });
    selectView->setSelectHander([this](bool done, std::uint32_t w, QRectF r) { pickHandler(done, w, r); });
    // The answer goes through reply, not a return value, so the question to the user can be
    // answered later. Only a false flag while a start is armed asks; every other case is allowed
    // at once.
    selectView->setShouldUpdateHander([this](bool flag, std::function<void(bool)> reply) {
        if (!flag && m_flow && m_flow->startArmed()) {
            confirmGiveUp([reply](bool exit) { reply(exit); });
            return;
        }
        reply(true);
    });

    // A window manager hides the windows of other workspaces; it does not handle this one.
    selectView->desktopChanged = [this] { followWorkspace(); };

    buildPanel();
    buildControlWindow();

    // The sound source: the stored automatic source when the loopback exists, else the default input.
    auto reread = [this](const Notification &) { setAudioDevices(AudioCaptureDevice::devices()); };
    m_observers.push_back(m_context.notifications.addObserver(kCaptureDeviceWasConnectedNotification, reread, this));
    m_observers.push_back(m_context.notifications.addObserver(kCaptureDeviceWasDisconnectedNotification, reread, this));
    setAudioDevices(AudioCaptureDevice::devices());
    m_sound.plugKey = m_context.defaults.boolForKey(QStringLiteral("kEnableAudioPlugKey"));
    m_sound.hasLoopback = plugDevice().has_value();
    const RecordAudioType stored = m_context.settings.recordAudioType();
    // A stored automatic type is restored only if the loopback is present now. Without it the
    // window falls back to the default input and the device type, whatever was stored.
    if (isAutomaticType(stored) && m_sound.hasLoopback) {
        setAudioDevice(std::nullopt);
        setRecordType(stored);
        m_context.audioRouting().configAudioForType(0);
    } else {
        setAudioDevice(defaultMicDevice());
        setRecordType(RecordAudioTypeDevice);
    }
    Dispatch::after(0.3, this, [this] { updateAudioDevicesMenu(); });
}

ScreenRecorderWindow::~ScreenRecorderWindow()
{
    // close() still uses the control window and the flow, so it must run before the delete and
    // before the members are destroyed. It returns at once if the owner has already closed the
    // window.
    close();
    delete recordControlWindow;
}

// --- Recorder ---

void ScreenRecorderWindow::start()
{
    if (m_closed)
        return;
    // Built on the first call only; a later start() reuses the same engine and flow. The flow
    // holds references to the engine, the status item and this window, so the engine is made
    // first, and the member order in the class destroys the flow before the other two.
    if (!m_recorder) {
        m_recorder = makeScreenCaptureEngine(m_context.settings.defaultVideoPath());
        m_flow = std::make_unique<ScreenRecordFlow>(*m_recorder, *m_status, *this);
        m_flow->postUsageEvent = [analytics = &m_context.analytics](const QString &event, const QVariantMap &properties) {
            analytics->event(event, properties);
        };
        // The window's complention is looked up when the recording ends, not copied here, so an
        // owner may set or replace it after start().
        m_flow->complention = [this](const QString &video, const QString &sound, const MaybeError &error) {
            if (complention)
                complention(video, sound, error);
        };
    }
    show();
    raiseAbove();
    activateWindow();
    selectView->addMonitor();
    // -1 stands for no value in both settings; startSeconds() and recordDuration() also return it
    // while there is no flow.
    setStartSeconds(-1);
    setRecordDuration(-1);
}

void ScreenRecorderWindow::recordAction()
{
    if (m_closed || !m_flow)
        return;
    m_flow->recordAction();
}

void ScreenRecorderWindow::pauseAction()
{
    if (m_flow)
        m_flow->pauseAction();
}

void ScreenRecorderWindow::pauseRecording()
{
    if (m_flow)
        m_flow->pauseRecording();
}

void ScreenRecorderWindow::resumeRecording()
{
    if (m_flow)
        m_flow->resumeRecording();
}

void ScreenRecorderWindow::finishWithComplention(RecordComplention block)
{
    if (m_closed)
        return;
    // Both the owner's complention and the caller's block are told, with empty paths and no error,
    // so an owner waiting for the end hears of it even though nothing was recorded.
    if (!m_flow) {
        // Never started: nothing to end but the window's own pick.
        selectView->removeMonitor();
        if (complention)
            complention({}, {}, std::nullopt);
        if (block)
            block({}, {}, std::nullopt);
        return;
    }
    m_flow->finishWithComplention(std::move(block));
}

float ScreenRecorderWindow::fps() const { return m_recorder ? float(m_recorder->fps()) : 0.0f; }

bool ScreenRecorderWindow::isRecording() const { return m_flow && m_flow->isRecording(); }

void ScreenRecorderWindow::close()
{
    if (m_closed)
        return;
    // Set before anything else, because QWidget::close() at the end comes back through
    // closeEvent(), which would otherwise ignore the event and call exit() for a visible window.
    // It also turns followWorkspace() into a no-op, so a workspace change cannot show the window
    // again.
    m_closed = true;
    RecordTimerWindow *timer = RecordTimerWindow::window();
    if (timer->hasHanders()) {
        timer->clearHanders(this);
        timer->setIsVisible(false);
    }
    GeneralSettingWindow::window(m_context)->setDisapperHander(this, nullptr);
    // The observers capture this window, so they have to be removed before it goes away.
    for (auto token : m_observers)
        m_context.notifications.removeObserver(token);
    m_observers.clear();
    if (m_flow)
        m_flow->close();
    m_context.windowMenu.removeWindowsItem(this);
    // Drops the countdown's handler too, so a countdown still running cannot begin a recording on
    // a closed window.
    removeCountdown();
    if (selectView) {
        selectView->setSelectHander(nullptr);
        selectView->setShouldUpdateHander(nullptr);
        selectView->setQuitHander(nullptr);
        selectView->removeMonitor();
    }
    m_status->hideTip();
    hideMenus();
    recordControlWindow->hide();
    QWidget::close();
}

void ScreenRecorderWindow::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        QWidget::closeEvent(event);
        return;
    }
    // A close request from outside (the window manager): a shown window ends like the quit key, so the
    // owner hears of it and a running recording is finished; only the owner's close() closes it.
    hideMenus();
    if (isVisible()) {
        event->ignore();
        exit();
        return;
    }
    QWidget::closeEvent(event);
}

// --- the flow's view ---

void ScreenRecorderWindow::closeMenus()
{
    hideMenus();
    exportSelectPop->reset();
    recordTypePop->reset();
}

ScreenRecordSetup ScreenRecorderWindow::recordSetup()
{
    settingView->hide();
    ScreenRecordSetup setup;
    const QString quality = exportSelectPop->items().value(int(exportSelectPop->indexOfSelected()));
    // A title missing from kQualityTitles gives -1, which is raised to 0, the first quality;
    // qualityTitle keeps the text as it was read.
    setup.quality = std::max(0, int(kQualityTitles.indexOf(quality)));
    setup.qualityTitle = quality;
    setup.selectSize = selectView->selectRect().size();
    setup.audio = soundDevice();
    setup.soundWanted = m_sound.soundChosen();
    // Stored at each setup so that the constructor can restore the type for the next window.
    m_context.settings.setRecordAudioType(m_sound.recordType);
    setup.captureMouseClick = m_context.settings.captureMouseClick();
    setup.volume = volumeBtn->audioEnabled() ? volumeBtn->volume() : 0.0f;
    setup.windowMode = windowMode();
    // An area recording stays with the user on every workspace, while a window recording belongs
    // to the workspace of the picked window.
    setJoinsAllSpaces(!setup.windowMode);
    if (setup.windowMode) {
        setup.windowNumber = selectView->selectWindow();
        static const int targetShorter[] = {2160, 1080, 720};
        const QRectF sel = selectView->selectRect();
        // True when the target's shorter side is larger than the selection's. For a 1280 by 800
        // selection, quality 1 gives 1080 > 800, so true; quality 2 gives 720 > 800, so false.
        setup.needBestResolution = targetShorter[setup.quality] > std::min(sel.width(), sel.height());
    } else {
        // Recorded as an area from here on, also when a window was picked.
        selectView->setSelectWindow(0);
        const overlay::OverlayChoice choice = selectView->chosenArea();
        setup.displayID = choice.displayID;
        // A selection of the whole screen is recorded whole (the movie has the monitor's size).
        setup.crop = choice.crop;
    }
    return setup;
}

std::optional<CaptureDevice> ScreenRecorderWindow::soundDevice() { return engineSoundDevice(screenSoundDevice(m_sound)); }

bool ScreenRecorderWindow::showTimerAnimated() const { return m_context.settings.showTimerAnimated(); }

void ScreenRecorderWindow::enterRecordingLook(bool window)
{
    // A picked window only has its selection hidden at this point. An area keeps its frame in
    // view, but the overlay stops reacting and clicks pass through to the programs below.
    // windowHandle() is null until the native window exists, hence the test.
    if (window) {
        selectView->hiddenSelectViews(true);
    } else {
        selectView->setEnabled(false);
        if (QWindow *w = windowHandle())
            w->setFlag(Qt::WindowTransparentForInput, true);
    }
}

void ScreenRecorderWindow::showCountdown(const QString &hint, std::function<void()> end)
{
    // A second countdown replaces the first, whose handler is cleared, so only the newest end
    // callback can run.
    removeCountdown();
    TimerView *view = TimerView::view();
    view->setSeconds(3);
    view->setAlertString(hint);
    view->setHander(std::move(end));
    view->showInView(this, toQt(selectView->cropRect()));
    view->startTimer();
    timerView = view;
}

void ScreenRecorderWindow::removeCountdown()
{
    if (timerView) {
        // Cleared before the view is removed, so taking the countdown away never counts as its
        // end.
        timerView->setHander(nullptr);
        timerView->removeFromSuperview();
    }
    timerView = nullptr;
}

bool ScreenRecorderWindow::countdownShown() const { return timerView && timerView->isVisable(); }

void ScreenRecorderWindow::switchToRecording()
{
    // The frame is saved before the window's flags and workspace state change and is set again
    // afterwards, so the window still covers the same area.
    const QRect frame = geometry();
    settingView->hide();
    // The pick is over for good: a right click or Esc, also in another program, no longer resets it
    // (a picked window's selection is only hidden until now).
    selectView->setEnabled(false);
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, true);
    // Can only switch the state on: a control window already on all workspaces stays there even
    // when this window does not follow the user.
    setOnAllWorkspaces(recordControlWindow, onAllWorkspaces(recordControlWindow) || m_joinsAllSpaces);
    recordControlWindow->setVisible(isRecording());
    updateControlWindowFrame();
    setOnAllWorkspaces(this, m_joinsAllSpaces);
    setGeometry(frame);
    // The workspace it stays on when it does not follow the user (a picked window's recording).
    m_homeWorkspace = selectView->currentWorkspace();
    raiseAbove();
}

void ScreenRecorderWindow::setJoinsAllSpaces(bool on)
{
    // The home workspace is taken anew when the mode changes or none is known. A repeated call
    // with the same value keeps the old home, even if the user has since moved to another
    // workspace.
    if (on != m_joinsAllSpaces || !m_homeWorkspace)
        m_homeWorkspace = selectView ? selectView->currentWorkspace() : std::nullopt;
    m_joinsAllSpaces = on;
    setOnAllWorkspaces(this, on);
    // The control window takes this one bit alone.
    setOnAllWorkspaces(recordControlWindow, on);
}

void ScreenRecorderWindow::followWorkspace()
{
    if (m_closed)
        return;
    const auto now = selectView->currentWorkspace();
    // With home 1 and current 2, a window that does not follow the user is away and gets hidden;
    // back on 1 it is shown again. If either workspace is unknown it counts as not away.
    // m_hiddenByWorkspace limits the return to windows hidden here, so one hidden by its owner
    // stays hidden.
    const bool away = !m_joinsAllSpaces && m_homeWorkspace && now && *now != *m_homeWorkspace;
    if (away && isVisible()) {
        m_hiddenByWorkspace = true;
        hide();
        recordControlWindow->hide();
    } else if (!away && m_hiddenByWorkspace) {
        m_hiddenByWorkspace = false;
        show();
        recordControlWindow->setVisible(isRecording());
        updateControlWindowFrame();
        raiseAbove();
    }
}

void ScreenRecorderWindow::setEnableControl(bool on)
{
    rcPauseBtn->setEnabled(on);
    rcStartBtn->setEnabled(on);
}

void ScreenRecorderWindow::setIsPausing(bool on)
{
    kit::setButtonImage(rcPauseBtn, on ? QStringLiteral("record_btn_resume_32") : QStringLiteral("record_btn_pause_32"));
    rcPauseBtn->setToolTip(on ? localized("Resume") : localized("Pause"));
}

void ScreenRecorderWindow::setRecordEnabled(bool on) { recordBtn->setEnabled(on); }

void ScreenRecorderWindow::updateTimeLine(std::uint64_t shown)
{
    m_touchBar.timeText = clockText(shown);
    rcTimeLbl->setText(m_touchBar.timeText);
}

void ScreenRecorderWindow::setStartAlert(std::int64_t left)
{
    // Tested before the cast to unsigned, where -1 would become a huge time. Zero is still shown.
    if (left < 0) {
        timerAlertLbl->hide();
        return;
    }
    // The placeholder is replaced as plain text, not formatted, so a translation must contain
    // exactly the same characters or the time will not appear.
    timerAlertLbl->setText(localized("Start after %02lu:%02lu:%02lu")
                               .replace(QLatin1String("%02lu:%02lu:%02lu"), clockText(std::uint64_t(left))));
    timerAlertLbl->show();
}

void ScreenRecorderWindow::recordingEnded()
{
    selectView->removeMonitor();
    recordControlWindow->hide();
}

void ScreenRecorderWindow::showStartFailure(const QString &text)
{
    // Undoes both forms of enterRecordingLook(), so it need not know whether a window or an area
    // was being recorded.
    selectView->setEnabled(true);
    selectView->hiddenSelectViews(false);
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, false);
    settingView->show();
    AlertWindow *bubble = AlertWindow::window();
    bubble->setAlertString(text);
    bubble->showForView(recordBtn);
}

void ScreenRecorderWindow::showRecordingFailure(const Error &error, const QString &video, std::function<void(int)> choice)
{
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, false);
    // The window may be hidden at this moment, for example by followWorkspace(), and the card is
    // drawn inside it.
    show();
    ErrorAlertView *card = ErrorAlertView::view();
    // What happened in plain words; the library's own text went to the log where the error arose.
    card->setAlertTitle(error.userText.isEmpty() ? localized("The recording stopped.")
                                                 : localized("The recording stopped: %1").arg(error.userText));
    card->setFileURL(QUrl::fromLocalFile(video));
    card->setHander([this, choice = std::move(choice)](int action) {
        // Action 0 brings back the selection and the panel, including the monitor that
        // recordingEnded() removes. This happens before choice runs, and choice receives every
        // action, 0 included.
        if (action == 0) {
            selectView->setEnabled(true);
            selectView->hiddenSelectViews(false);
            selectView->addMonitor();
            settingView->show();
        }
        choice(action);
    });
    card->showInView(this);
}

} // namespace zv
