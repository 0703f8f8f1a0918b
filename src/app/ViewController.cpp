#include "app/ViewController.h"

// The controller itself: its ports, the running-recordings mask and what follows it (cards, buttons,
// menu items, the sleep assertion), the main window's hiding and return, and the end of the program.
// The main view, the launcher and the Open Recent menu have files of their own beside this one.

#include "services/contracts/RecordKind.h"
#include "app/AppDelegate.h"
#include "services/contracts/AppContext.h"
#include "app/DeviceSources.h"
#include "app/MainWindow.h"
#include "app/RecentRecordings.h"
#include "app/audio/AudioTabController.h"
#include "engine/AVCombiner.h"
#include "engine/GeneralSettings.h"
#include "engine/ScreenRecordAccessable.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "ui/alerts/AlertWindow.h"
#include "ui/alerts/ExportProgressPanel.h"
#include "ui/menus/BasePopView.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace zv {

ViewController::ViewController(AppDelegate *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("ViewController"));
    RecordingCompletion::Hooks hooks;
    hooks.combine = [this](const QString &video, const QString &sound, RecordingCompletion::JoinDone done) {
        combineVideo(video, sound, std::move(done));
    };
    hooks.playWindowWithFile = [this](const QString &file) -> std::shared_ptr<Player> {
        const auto &factory = WindowFactories::shared().playWindowWithFile;
        return factory && !m_quitting ? factory(file) : nullptr;
    };
    hooks.appendRecent = [this](const QString &path) {
        appendRecent(path);
        updateOpenRecentMenuItemStatus();
    };
    hooks.restoreMainWindow = [this] { restoreMainWindow(); };
    hooks.clearKind = [this](int kind) { clearKind(kind); };
    hooks.showMessage = [this](const QString &text) {
        if (m_quitting)
            qInfo().noquote() << "not shown while quitting:" << text;
        else if (showMessage)
            showMessage(text);
    };
    m_completion = std::make_unique<RecordingCompletion>(std::move(hooks));
    screenAccessProbe = [](std::function<void(bool)> answer) {
        ScreenRecordAccessable::checkAccessableForScreenRecordWithComplention(std::move(answer));
    };
    showBubble = [this](const QString &text, QWidget *anchor) {
        AlertWindow *bubble = AlertWindow::window();
        bubble->setAlertString(text);
        QPointer<ViewController> self = this;
        bubble->setHander([self] {
            if (self)
                self->m_alertWindow.clear();
        });
        m_alertWindow = bubble;
        bubble->showForView(anchor);
    };
    hideBubble = [this] {
        if (AlertWindow *bubble = m_alertWindow.data())
            bubble->hidden();
        m_alertWindow.clear();
    };
    bubbleShown = [this] { return !m_alertWindow.isNull() && !m_alertWindow->isGone(); };
    buildViews();
}

ViewController::~ViewController()
{
    unregisterDeviceNotifications();
    if (ConnectedSenders::delegate() == this)
        ConnectedSenders::setDelegate(nullptr);
}

void ViewController::didConnectToClient(const RecordDevice &)
{
    deviceListsChanged();
}

void ViewController::didDisconnectToClient(const RecordDevice &, const MaybeError &)
{
    deviceListsChanged();
}

// --- tabs and mask ---

void ViewController::setSelectType(int tab, bool animated)
{
    Q_UNUSED(animated);
    m_selectType = tab == 1 ? 1 : 0;
    videoCV->setVisible(m_selectType != 1);
    audioCV->setVisible(m_selectType == 1);
    if (m_selectType == 1)
        audioTab->audioTabChosen();
    else
        audioTab->videoTabChosen();
    if (m_recodeType == 0 && m_selectType == 0 && resetAudioConfig)
        resetAudioConfig();
}

RecordingInputs ViewController::inputs() const
{
    const auto &f = WindowFactories::shared();
    const auto &d = DeviceSources::shared();
    RecordingInputs in;
    in.mask = m_recodeType;
    in.selectType = m_selectType;
    in.cameraCount = d.cameras();
    in.deviceCount = int(d.cables().size() + d.senders().size());
    in.hasScreenWindow = bool(f.screenRecorderWindow) && bool(screenAccessProbe);
    in.hasCameraWindow = bool(f.cameraRecorderWindow);
    in.hasDeviceWindow = bool(f.deviceRecorderWindow) || bool(f.airDeviceRecorderWindow);
    in.hasSoundRecorder = bool(soundRecording.start);
    return in;
}

void ViewController::setRecodeType(int mask)
{
    m_recodeType = mask;
    emit recodeTypeChanged(mask);
    applyControls();
    if (m_controls.resetAudioRouting && resetAudioConfig)
        resetAudioConfig();
    m_owner->context().settings.setDisableSystemSleep(m_controls.holdSleepAssertion);
    if (mask == 0 && m_allFinished) {
        auto done = std::move(m_allFinished);
        m_allFinished = nullptr;
        Dispatch::main(this, done);
    }
}

void ViewController::applyControls()
{
    m_controls = recordingControls(inputs());
    const RecordingControls &c = m_controls;
    setCardAlpha(screenRecodCV, c.screenCardAlpha);
    setCardAlpha(cameraRecodCV, c.cameraCardAlpha);
    setCardAlpha(iOSRecodCV, c.iOSCardAlpha);
    screenRecodBtn->setEnabled(c.screenButton);
    cameraRecodBtn->setEnabled(c.cameraButton);
    iOSRecordBtn->setEnabled(c.iOSButton);
    iOSDeviceBtn->setEnabled(c.iOSButton);
    if (QAction *a = nSRMenuItem())
        a->setEnabled(c.screenMenuItem);
    if (QAction *a = nCRMenuItem())
        a->setEnabled(c.cameraMenuItem);
    if (QAction *a = nIOSRMenuItem())
        a->setEnabled(c.iOSMenuItem);
    if (QAction *a = nARMenuItem())
        a->setEnabled(c.audioMenuItem);
}

QAction *ViewController::menuItemWithTag(int tag) const
{
    if (!m_owner || !m_owner->menu)
        return nullptr;
    for (QAction *top : m_owner->menu->actions()) {
        if (!top->menu())
            continue;
        for (QAction *item : top->menu()->actions()) {
            if (item->property("tag").toInt() == tag)
                return item;
        }
    }
    return nullptr;
}

void ViewController::clearKind(int kind)
{
    switch (kind) {
    case kRecordKindScreen: screenRecorder.reset(); break;
    case kRecordKindCamera: cameraRecorder.reset(); break;
    case kRecordKindIOSDevice:
        deviceRecorder.reset();
        airDeviceRecorder.reset();
        break;
    default: break;
    }
    setRecodeType(m_recodeType & ~kind);
}

// --- main window ---

void ViewController::miniaturizeMainWindow()
{
    if (auto *w = MainWindow::shared())
        w->setIsMiniaturized(true);
}

void ViewController::restoreMainWindow()
{
    if (m_quitting)
        return;
    if (auto *w = MainWindow::shared()) {
        w->setIsMiniaturized(false);
        w->activateWindow();
    }
}

// --- quitting ---

void ViewController::finishAllRecordings(std::function<void()> done)
{
    m_quitting = true;
    if (m_recodeType == 0) {
        done();
        return;
    }
    m_allFinished = std::move(done);
    for (const auto &w : {screenRecorder, cameraRecorder, deviceRecorder, airDeviceRecorder}) {
        if (w)
            w->finishWithComplention(nullptr);
    }
    if ((m_recodeType & kRecordKindSoundOnly) && soundRecording.stop)
        soundRecording.stop();
}

} // namespace zv
