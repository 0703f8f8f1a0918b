#include "app/ViewController.h"

// The controller itself: its parts and their links, the running-recordings mask and what follows it
// (the view's controls, the menu items, the sleep assertion), the shown tab, the main window's hiding and
// return, and the end of the program. The device lists have a file of their own beside this one.

#include "app/AppDelegate.h"
#include "app/DesktopShellPorts.h"
#include "services/contracts/AppContext.h"
#include "app/DeviceSources.h"
#include "app/MainWindow.h"
#include "app/RecentMenu.h"
#include "app/SRMenuView.h"
#include "app/audio/AudioTabController.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Dispatch.h"
#include "services/contracts/RecordKind.h"
#include "ui/menus/BasePopView.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

namespace zv {

namespace {

QPointer<ViewController> g_shared;

// The Audio tab's recording as the menus and the status item start and stop it.
class AudioTabRecording : public SoundOnlyRecording {
public:
    explicit AudioTabRecording(AudioTabController *tab) : m_tab(tab) {}
    void start() override
    {
        if (m_tab)
            m_tab->startRecording();
    }
    void stop() override
    {
        if (m_tab)
            m_tab->stopRecording();
    }

private:
    QPointer<AudioTabController> m_tab;
};

} // namespace

ViewController *ViewController::shared() { return g_shared.data(); }

ViewController::ViewController(AppDelegate *owner, QMenuBar *mainMenu, QAction *openRecentItem, QWidget *parent)
    : QWidget(parent), m_owner(owner), m_mainMenu(mainMenu), m_ports(std::make_unique<DesktopShellPorts>(this))
{
    setObjectName(QStringLiteral("ViewController"));
    m_view = new MainView(this, m_owner->context());
    m_launcher = new RecordingLauncher(*this, m_view->screenRecodBtn, m_view->iOSDeviceBtn, this);
    m_recent = new RecentMenu(*this, openRecentItem, this);
    m_sound = std::make_unique<AudioTabRecording>(m_view->audioTab);

    connect(m_view, &MainView::screenClicked, m_launcher, &RecordingLauncher::screenRecord);
    connect(m_view, &MainView::cameraClicked, m_launcher, &RecordingLauncher::cameraRecod);
    connect(m_view, &MainView::iOSClicked, m_launcher, &RecordingLauncher::iOSRecod);
    connect(m_view, &MainView::tabClicked, this, [this](int tab) {
        setSelectType(tab, true);
        m_ports->hideSchedulingWindow();
        m_ports->hideBubble();
    });
    connect(m_view, &MainView::deviceRowPicked, this, [this](int row) {
        m_iOSChoice.selectRow(row);
        showIOSChoice();
    });
    connect(m_launcher, &RecordingLauncher::recentListChanged, this, &ViewController::updateOpenRecentMenuItemStatus);

    AudioTabController *audioTab = m_view->audioTab;
    audioTab->soundRecordingChanged = [this](bool running) {
        setRecodeType(running ? m_recodeType | kRecordKindSoundOnly : m_recodeType & ~kRecordKindSoundOnly);
    };
    audioTab->recentListChanged = [this] { updateOpenRecentMenuItemStatus(); };
    audioTab->revealInFileManager = [this](const QString &file) { m_ports->revealInFileManager(file); };
    audioTab->postUsageEvent = [this](const QString &event, const QVariantMap &properties) {
        m_ports->postUsageEvent(event, properties);
    };
}

ViewController::~ViewController()
{
    unregisterDeviceNotifications();
    if (ConnectedSenders::delegate() == this)
        ConnectedSenders::setDelegate(nullptr);
}

void ViewController::setPorts(std::unique_ptr<ShellPorts> ports)
{
    m_ports->hideBubble();
    m_ports = std::move(ports);
}

void ViewController::initViews()
{
    // 1. The shared instance, known to the delegate.
    g_shared = this;
    if (m_owner)
        m_owner->viewController = this;
    // 2. The tab switch reports to this controller (MainView::tabClicked); 3. the shown tab.
    setSelectType(int(m_view->menuView->indexOfSelected()), false);
    // 4.-6., 11. The view's own steps: titles, volume controls, the status mark, the sound clock.
    m_view->initViews();
    // 12. The device lists, and their changes from now on.
    registerDeviceNotifications();
    setIOSDevices(DeviceSources::shared().cables());
    // 14. Every control in line with the mask.
    setRecodeType(m_recodeType);
    // The receiver reports its senders to this controller.
    ConnectedSenders::setDelegate(this);
    // 17. The mirroring receiver, once: a second run must not rebind its port and drop open senders.
    if (!m_didStartAirplay && DeviceSources::shared().startReceiver) {
        const QString name = QStringLiteral("%1 (%2)").arg(QGuiApplication::applicationDisplayName(),
                                                           QSysInfo::machineHostName());
        DeviceSources::shared().startReceiver(QSize(1920, 1280), name);
        m_didStartAirplay = true;
    }
}

void ViewController::hiddenSubViews()
{
    m_view->resetDeviceDropDown();
    m_ports->hideBubble();
}

void ViewController::didConnectToClient(const RecordDevice &)
{
    deviceListsChanged();
}

void ViewController::didDisconnectToClient(const RecordDevice &, const MaybeError &)
{
    deviceListsChanged();
}

void ViewController::updateOpenRecentMenuItemStatus() { m_recent->updateOpenRecentMenuItemStatus(); }

// --- tabs and mask ---

void ViewController::setSelectType(int tab, bool animated)
{
    Q_UNUSED(animated);
    m_selectType = tab == 1 ? 1 : 0;
    m_view->showTab(m_selectType);
    if (m_recodeType == 0 && m_selectType == 0)
        m_ports->resetAudioConfig();
}

void ViewController::showAudioTab()
{
    if (m_selectType == 1)
        return;
    m_view->selectAudioTab();
    setSelectType(1, false);
}

RecordingInputs ViewController::inputs() const
{
    const auto &d = DeviceSources::shared();
    RecordingInputs in;
    in.mask = m_recodeType;
    in.selectType = m_selectType;
    in.cameraCount = d.cameras();
    in.deviceCount = int(d.cables().size() + d.senders().size());
    in.hasScreenWindow = RecordingLauncher::hasWindow(kRecordKindScreen);
    in.hasCameraWindow = RecordingLauncher::hasWindow(kRecordKindCamera);
    in.hasDeviceWindow = RecordingLauncher::hasWindow(kRecordKindIOSDevice);
    in.hasSoundRecorder = bool(m_sound);
    return in;
}

void ViewController::setRecodeType(int mask)
{
    m_recodeType = mask;
    emit recodeTypeChanged(mask);
    applyControls();
    if (m_controls.resetAudioRouting)
        m_ports->resetAudioConfig();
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
    m_view->applyControls(c);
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
    if (!m_mainMenu)
        return nullptr;
    for (QAction *top : m_mainMenu->actions()) {
        if (!top->menu())
            continue;
        for (QAction *item : top->menu()->actions()) {
            if (item->property("tag").toInt() == tag)
                return item;
        }
    }
    return nullptr;
}

// --- the sound-only recording ---

void ViewController::startSoundOnly()
{
    if (m_sound)
        m_sound->start();
}

void ViewController::stopSoundOnly()
{
    if (m_sound)
        m_sound->stop();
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
    m_launcher->finishAll();
    if (m_recodeType & kRecordKindSoundOnly)
        stopSoundOnly();
}

} // namespace zv
