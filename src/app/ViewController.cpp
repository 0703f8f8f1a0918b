#include "app/ViewController.h"

#include "services/contracts/RecordKind.h"
#include "app/AppDelegate.h"
#include "app/DeviceSources.h"
#include "app/MainWindow.h"
#include "app/RecentRecordings.h"
#include "app/SRMenuView.h"
#include "app/audio/AudioTabController.h"
#include "app/audio/AudioTabView.h"
#include "engine/AVCombiner.h"
#include "engine/GeneralSettings.h"
#include "engine/ScreenRecordAccessable.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "ui/NSColor+HexString.h"
#include "ui/alerts/AlertWindow.h"
#include "ui/alerts/ExportProgressPanel.h"
#include "ui/menus/BasePopView.h"
#include "ui/base/KitImages.h"
#include "ui/base/KitPalette.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>

namespace zv {

namespace {

QPointer<ViewController> g_shared;

constexpr int kWidth = 620;
constexpr int kHeight = 308; // the window under the tab switch is this high
constexpr int kCardWidth = 180;
constexpr int kCardHeight = 196;

QString buttonStyle()
{
    // The launch buttons in the strong accent (white text on it reads at 4.9:1); grey while disabled, so
    // that a launcher without its window never looks half-enabled.
    return QStringLiteral("QPushButton { background: %1; color: #FFFFFF; border: none; border-radius: 16px;"
                          " font-size: 14px; font-weight: bold; }"
                          "QPushButton:disabled { background: #3A3A3C; color: rgba(255,255,255,90); }")
        .arg(colorWithHexString(QString::fromLatin1(kit::kKitStrongAccent)).name());
}

void post(const ViewController *vc, const char *event, QVariantMap properties)
{
    if (!vc->postUsageEvent)
        return;
    auto poster = vc->postUsageEvent;
    const QString name = QString::fromLatin1(event);
    Dispatch::global([poster, name, properties] { poster(name, properties); });
}

} // namespace

ViewController *ViewController::shared() { return g_shared.data(); }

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

// --- views ---

QWidget *ViewController::makeCard(QWidget *parent, int x, const char *image, QLabel *&title, QPushButton *&button)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#card { background: #2C2C2E; border-radius: 10px; }"));
    card->setGeometry(x, 0, kCardWidth, kCardHeight);
    auto *effect = new QGraphicsOpacityEffect(card);
    effect->setOpacity(1.0);
    card->setGraphicsEffect(effect);
    card->setProperty("zvAlpha", 1.0);

    auto *icon = new QLabel(card);
    icon->setGeometry((kCardWidth - 64) / 2, 24, 64, 64);
    icon->setPixmap(kit::kitPixmap(QString::fromLatin1(image), QSize(64, 64), devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("background: transparent;"));

    title = new QLabel(card);
    title->setGeometry(0, 100, kCardWidth, 24);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 15px; background: transparent;"));

    button = new QPushButton(localized("Start Recording"), card);
    button->setGeometry(20, kCardHeight - 32 - 20, kCardWidth - 40, 32);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(buttonStyle());
    return card;
}

void ViewController::buildViews()
{
    setFixedSize(kWidth, kHeight);
    menuView = new SRMenuView(this);
    menuView->resize(menuView->minimumSize());
    menuView->move((kWidth - menuView->width()) / 2, 14);

    videoCV = new QWidget(this);
    videoCV->setGeometry(0, 64, kWidth, kHeight - 64);
    const int gap = (kWidth - 3 * kCardWidth) / 4;
    screenRecodCV = makeCard(videoCV, gap, "home_ic_screen", screenRecodTitleLbl, screenRecodBtn);
    cameraRecodCV = makeCard(videoCV, 2 * gap + kCardWidth, "home_ic_camera", cameraRecodTitleLbl, cameraRecodBtn);
    iOSRecodCV = makeCard(videoCV, 3 * gap + 2 * kCardWidth, "home_ic_ios", iOSRecodTitleLbl, iOSRecordBtn);
    // The iOS card's title is its device drop-down; the device list fills it.
    iOSRecodTitleLbl->hide();
    iOSDeviceBtn = new BasePopView(iOSRecodCV);
    iOSDeviceBtn->setGeometry(20, 98, kCardWidth - 40, 28);
    iOSDeviceBtn->loadViews();
    iOSDeviceBtn->setPlaceHoldString(localized("iOS Devices"));
    iOSDeviceBtn->setTitle(localized("iOS Devices"));
    connect(screenRecodBtn, &QPushButton::clicked, this, [this] { screenRecord(); });
    connect(cameraRecodBtn, &QPushButton::clicked, this, [this] { cameraRecod(); });
    connect(iOSRecordBtn, &QPushButton::clicked, this, [this] { iOSRecod(); });

    audioCV = new QWidget(this);
    audioCV->setGeometry(0, 64, kWidth, kHeight - 64);
    // The Audio tab's own views and controller (app/audio): the controller drives the sound-only
    // recording and reports bit 8 of the mask through soundRecordingChanged.
    auto *audioTabView = new AudioTabView(audioCV);
    audioRecordTimeLbl = audioTabView->audioRecordTimeLbl;
    audioRecordBtn = audioTabView->audioRecordBtn;
    volumeBtn = audioTabView->volumeBtn;
    audioTab = new AudioTabController(audioTabView, GeneralSettings::defaults());
    audioTab->setParent(this);
    audioTab->soundRecordingChanged = [this](bool running) {
        setRecodeType(running ? m_recodeType | kRecordKindSoundOnly : m_recodeType & ~kRecordKindSoundOnly);
    };
    audioTab->recentListChanged = [this] { updateOpenRecentMenuItemStatus(); };
    audioTab->revealInFileManager = [this](const QString &file) {
        if (revealInFileManager)
            revealInFileManager(file);
    };
    audioTab->postUsageEvent = [this](const QString &event, const QVariantMap &properties) {
        if (postUsageEvent)
            postUsageEvent(event, properties);
    };
    soundRecording.start = [this] { audioTab->startRecording(); };
    soundRecording.stop = [this] { audioTab->stopRecording(); };
    audioCV->hide();
}

void ViewController::initViews()
{
    // 1. The shared instance, known to the delegate.
    g_shared = this;
    if (m_owner)
        m_owner->viewController = this;
    // 2. The tab switch.
    menuView->menuHander = [this](unsigned index) {
        setSelectType(int(index), true);
        if (hideSchedulingWindow)
            hideSchedulingWindow();
        if (hideBubble)
            hideBubble();
    };
    // 3. The shown tab.
    setSelectType(int(menuView->indexOfSelected()), false);
    // 4. Card titles.
    screenRecodTitleLbl->setText(localized("Screen"));
    cameraRecodTitleLbl->setText(localized("Camera"));
    // 5. The volume controls wait for a source.
    volumeBtn->setEnabled(false);
    // 6. The device status mark of the iOS card (a 6 x 6 dot at x 0, 18 points above the card's bottom).
    if (!deviceStatusView) {
        deviceStatusView = new QWidget(iOSRecodCV);
        deviceStatusView->setGeometry(0, kCardHeight - 18 - 6, 6, 6);
        deviceStatusView->hide();
    }
    deviceStatusView->setObjectName(QStringLiteral("deviceStatusView"));
    deviceStatusView->setAttribute(Qt::WA_StyledBackground);
    deviceStatusView->setStyleSheet(QStringLiteral("#deviceStatusView { background: %1; border-radius: %2px; }")
                                        .arg(colorWithHexString(QStringLiteral("#00DB9C")).name())
                                        .arg(deviceStatusView->width() / 2));
    // 11. The sound clock.
    audioRecordTimeLbl->setText(QStringLiteral("00:00:00"));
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
    iOSDeviceBtn->reset();
    if (hideBubble)
        hideBubble();
}

double ViewController::cardAlpha(const QWidget *card) { return card->property("zvAlpha").toDouble(); }

void ViewController::setCardAlpha(QWidget *card, double alpha)
{
    if (qFuzzyCompare(cardAlpha(card), alpha))
        return;
    card->setProperty("zvAlpha", alpha);
    auto *effect = static_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
    auto *anim = new QPropertyAnimation(effect, "opacity", card);
    anim->setDuration(200);
    anim->setEndValue(alpha);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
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
    GeneralSettings::defaults().setDisableSystemSleep(m_controls.holdSleepAssertion);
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

// --- launchers ---

void ViewController::launch(int kind, std::shared_ptr<Recorder> &slot, const WindowFactories::RecorderFactory &factory,
                            const RecordDevice *device)
{
    if ((m_recodeType & kind) || !factory || m_quitting)
        return;
    setRecodeType(m_recodeType | kind);
    std::shared_ptr<Recorder> window = factory();
    if (!window) {
        logFailure("window", 0, QStringLiteral("no recording window of kind %1").arg(kind));
        setRecodeType(m_recodeType & ~kind);
        return;
    }
    slot = window;
    miniaturizeMainWindow();
    const bool air = &slot == &airDeviceRecorder;
    std::weak_ptr<Recorder> weak = window;
    QPointer<ViewController> self = this;
    window->complention = [self, weak, kind, air](const QString &video, const QString &sound, const MaybeError &error) {
        if (!self)
            return;
        self->m_completion->complete(kind, air, weak.lock(), video, sound, error);
    };
    if (device)
        window->startWithDevice(*device);
    else
        window->start();
}

void ViewController::screenRecord()
{
    // A click while the bubble shows only takes it away.
    const bool hadBubble = bubbleShown && bubbleShown();
    if (hideBubble)
        hideBubble();
    post(this, "Screen_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}});
    if (!screenAccessProbe)
        return;
    QPointer<ViewController> self = this;
    screenAccessProbe([self, hadBubble](bool allowed) {
        if (!self)
            return;
        if (allowed) {
            self->launch(kRecordKindScreen, self->screenRecorder, WindowFactories::shared().screenRecorderWindow, nullptr);
            return;
        }
        if (hadBubble || (self->bubbleShown && self->bubbleShown())) {
            self->hideBubble();
            return;
        }
        if (self->showBubble)
            // On this desktop the screen can be read in an X11 session; there is no setting to grant.
            self->showBubble(localized("%1 cannot read the screen:\nscreen recording needs an X11 session.")
                                 .arg(QGuiApplication::applicationDisplayName()),
                             self->screenRecodBtn);
    });
}

void ViewController::cameraRecod()
{
    if (hideBubble)
        hideBubble();
    post(this, "Camera_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}});
    launch(kRecordKindCamera, cameraRecorder, WindowFactories::shared().cameraRecorderWindow, nullptr);
}

void ViewController::m_iOSRecord(QAction *sender)
{
    if (!sender || !sender->data().canConvert<RecordDevice>())
        return;
    const RecordDevice device = sender->data().value<RecordDevice>();
    if (device.type == RecordDevice::Type::Capture) {
        iOSDevice = device;
        airDevice = {};
    } else if (device.type == RecordDevice::Type::Air) {
        airDevice = device;
        iOSDevice = {};
    } else {
        return;
    }
    // The card's drop-down shows the device picked from the menu.
    if (m_iOSChoice.choose(device))
        showIOSChoice();
    iOSRecod();
}

bool ViewController::enableiOSRecorder(const QString &model)
{
    const QString upper = model.toUpper();
    if (upper.isEmpty() || upper.contains(QLatin1String("ADP")))
        return true;
    QString rest = upper;
    bool macModel = false;
    for (const char *family : {"MACMINI", "MACBOOKPRO", "MACBOOKAIR", "MACPRO", "IMAC", "MACBOOK"}) {
        if (rest.contains(QLatin1String(family)))
            macModel = true;
        rest.remove(QLatin1String(family));
    }
    // Only the older Mac models lack the capture path; other machines have no such limit.
    if (!macModel)
        return true;
    const auto digits = QRegularExpression(QStringLiteral("^\\s*[+-]?\\d+")).match(rest);
    return (digits.hasMatch() ? digits.captured(0).trimmed().toLongLong() : 0) > 5;
}

void ViewController::iOSRecod()
{
    const auto &factories = WindowFactories::shared();
    const auto &sources = DeviceSources::shared();
    // The chosen device is looked up by its identity: one that has gone since it was chosen is not used.
    if (!airDevice.isNone() && sources.contains(airDevice)) {
        post(this, "iOS_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}, {QStringLiteral("Mode"), QStringLiteral("Airplay")}});
        launch(kRecordKindIOSDevice, airDeviceRecorder, factories.airDeviceRecorderWindow, &airDevice);
        if (hideBubble)
            hideBubble();
        return;
    }
    const bool capable = enableiOSRecorder(modelName ? modelName() : QString());
    if (!iOSDevice.isNone() && sources.contains(iOSDevice) && capable) {
        post(this, "iOS_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}, {QStringLiteral("Mode"), QStringLiteral("iOS_Device")}});
        launch(kRecordKindIOSDevice, deviceRecorder, factories.deviceRecorderWindow, &iOSDevice);
        if (hideBubble)
            hideBubble();
        return;
    }
    if (bubbleShown && bubbleShown()) {
        hideBubble();
        return;
    }
    if (showBubble)
        showBubble(capable ? localized("iOS device is not detected, please\ncheck the WiFi/USB connection.")
                           : localized("This computer cannot record iOS devices on a cable."),
                   iOSDeviceBtn);
}

void ViewController::startSoundRecording()
{
    if ((m_recodeType & kRecordKindSoundOnly) || !soundRecording.start || m_quitting)
        return;
    soundRecording.start();
}

std::function<void(int, int, const RecordDevice &)> ViewController::statusHander()
{
    QPointer<ViewController> self = this;
    return [self](int kind, int action, const RecordDevice &device) {
        if (!self)
            return;
        // Never at once: a request made from inside a menu action or a hot key finishes first.
        Dispatch::after(1.0 / 30.0, self.data(), [self, kind, action, device] {
            if (self)
                self->carryOut(kind, action, device);
        });
    };
}

void ViewController::carryOut(int kind, int action, const RecordDevice &device)
{
    const StatusContext ctx{m_recodeType, bool(deviceRecorder), bool(airDeviceRecorder)};
    switch (decideStatusRequest(kind, action, device, ctx)) {
    case StatusCommand::Nothing: break;
    case StatusCommand::LaunchScreen: screenRecord(); break;
    case StatusCommand::LaunchCamera: cameraRecod(); break;
    case StatusCommand::LaunchIOSDevice:
        if (device.type == RecordDevice::Type::Capture) {
            airDevice = {};
            iOSDevice = device;
        } else {
            airDevice = device;
            iOSDevice = {};
        }
        iOSRecod();
        break;
    case StatusCommand::LaunchSound:
        if (m_selectType != 1) {
            menuView->setIndexOfSelected(1);
            setSelectType(1, false);
        }
        // The start is checked again when it runs: a second start request meanwhile must not stop it.
        Dispatch::after(1.0, this, [this] { startSoundRecording(); });
        break;
    case StatusCommand::PauseScreen:
        if (screenRecorder)
            screenRecorder->pauseAction();
        break;
    case StatusCommand::StopScreen:
        if (screenRecorder)
            screenRecorder->finishWithComplention(nullptr);
        break;
    case StatusCommand::StopCamera:
        if (cameraRecorder)
            cameraRecorder->finishWithComplention(nullptr);
        break;
    case StatusCommand::StopCableDevice:
        if (deviceRecorder)
            deviceRecorder->finishWithComplention(nullptr);
        break;
    case StatusCommand::StopAirDevice:
        if (airDeviceRecorder)
            airDeviceRecorder->finishWithComplention(nullptr);
        break;
    case StatusCommand::StopSound:
        if (soundRecording.stop)
            soundRecording.stop();
        break;
    }
}

// --- joining ---

ExportProgressPanel *ViewController::progressPanel() const { return m_progressPanel.data(); }

void ViewController::combineVideo(const QString &video, const QString &sound, RecordingCompletion::JoinDone complention)
{
    if (sound.isEmpty() || !QFileInfo::exists(sound)) {
        Dispatch::main(this, [complention] { complention({}, std::nullopt); });
        return;
    }
    if (m_progressPanel)
        m_progressPanel->deleteLater();
    m_progressPanel = ExportProgressPanel::panel();
    m_progressPanel->setTitleString(localized("Process Video..."));
    m_progressPanel->setWindowFlag(Qt::WindowStaysOnTopHint, true); // level 24
    // At the top centre of the visible part of its screen.
    QScreen *screen = m_progressPanel->screen() ? m_progressPanel->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QSize size = m_progressPanel->size();
    m_progressPanel->move(visible.x() + (visible.width() - size.width()) / 2, visible.y());
    m_progressPanel->show();

    if (!m_combiner)
        m_combiner = std::make_unique<AVCombiner>();
    QPointer<ViewController> self = this;
    QPointer<ExportProgressPanel> panel = m_progressPanel;
    m_combiner->combinerWithVideoPath(
        video, sound, true, kAVAssetExportPresetPassthrough,
        [panel](float progress) {
            Dispatch::main([panel, progress] {
                if (panel)
                    panel->setProgress(progress);
            });
        },
        [self, panel, complention](const QString &path, const MaybeError &error) {
            Dispatch::main([self, panel, complention, path, error] {
                complention(path, error);
                if (panel) {
                    panel->hide();
                    panel->deleteLater();
                }
            });
        });
}

// --- Open Recent ---

void ViewController::updateOpenRecentMenuItemStatus()
{
    QAction *item = m_owner ? m_owner->openRecentMenuItem : nullptr;
    if (!item)
        return;
    const QStringList list = recentList();
    QMenu *old = item->menu();
    if (list.isEmpty()) {
        item->setEnabled(false);
        item->setMenu(nullptr);
        if (old)
            old->deleteLater();
        return;
    }
    item->setEnabled(true);
    auto *menu = new QMenu(this);
    for (const RecentMenuEntry &entry : recentMenuEntries(list)) {
        QAction *a = menu->addAction(entry.title);
        a->setData(entry.path);
        const QString path = entry.path;
        connect(a, &QAction::triggered, this, [this, path] { openRecentRecordFile(path); });
    }
    menu->addSeparator();
    connect(menu->addAction(localized("Clear Menu")), &QAction::triggered, this, [this] { clearAllProjectAction(); });
    item->setMenu(menu);
    if (old)
        old->deleteLater();
}

void ViewController::openRecentRecordFile(const QString &path)
{
    if (!recentList().contains(path))
        return;
    const ReopenPlan plan = planReopen(path);
    switch (plan.action) {
    case ReopenPlan::Action::AskToDrop:
        Dispatch::after(0.3, this, [this, plan] {
            if (askToDrop && askToDrop(plan.question)) {
                setRecentList(withoutEntry(recentList(), plan.path));
                updateOpenRecentMenuItemStatus();
            }
        });
        return;
    case ReopenPlan::Action::Reveal:
        if (revealInFileManager)
            revealInFileManager(path);
        return;
    case ReopenPlan::Action::Play: {
        const auto &factory = WindowFactories::shared().playWindowWithFile;
        std::shared_ptr<Player> player = factory ? factory(path) : nullptr;
        if (!player) {
            // This build has no player: show the file where it lies.
            if (revealInFileManager)
                revealInFileManager(path);
            return;
        }
        miniaturizeMainWindow();
        if (!plan.soundPath.isEmpty())
            player->setAudioURL(plan.soundPath);
        m_recentPlayer = player;
        QPointer<ViewController> self = this;
        player->setComplention([self] {
            Dispatch::after(0.3, self.data(), [self] {
                if (!self)
                    return;
                self->restoreMainWindow();
                self->m_recentPlayer.reset();
            });
        });
        player->present();
        std::weak_ptr<Player> weak = player;
        Dispatch::after(0.15, this, [weak] {
            if (auto p = weak.lock())
                p->autoPlay();
        });
        return;
    }
    }
}

void ViewController::clearAllProjectAction()
{
    setRecentList({});
    updateOpenRecentMenuItemStatus();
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
