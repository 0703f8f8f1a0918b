#include "services/status/OTStatusBar.h"

#include "services/contracts/RecordKind.h"
#include "services/devices/ConnectedSenders.h"
#include "services/status/DesktopAppearance.h"
#include "services/status/FullScreenBackdrop.h"
#include "services/status/HotKeyMatch.h"
#include "services/status/RecordTimeText.h"
#include "services/status/StatusControlWindow.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Strings.h"
#include "ui/base/KitImages.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

namespace zv {

namespace {

constexpr QSize kTrayIconSize{22, 22};

} // namespace

OTStatusBar::OTStatusBar(GeneralSettings &settings, const ConnectedSenders *receiver, DesktopAppearance *appearance)
    : m_settings(settings), m_receiver(receiver), m_mainItem(new QSystemTrayIcon(this)),
      m_appearance(appearance ? appearance : new DesktopAppearance(this)),
      m_controlWindow(std::make_unique<StatusControlWindow>())
{
    m_appearance->setParent(this);
    for (int kind : {int(kRecordKindCamera), int(kRecordKindIOSDevice), int(kRecordKindSoundOnly)}) {
        auto *item = new QAction(fillRecordTime(localized(runningItemFormat(kind)), 0), this);
        connect(item, &QAction::triggered, this, [this, item] { stopRecordAction(item); });
        (kind == kRecordKindCamera ? cameraRecordItem : kind == kRecordKindIOSDevice ? iOSRecordItem : audioRecordItem) = item;
    }
    sepLineItem = new QAction(this);
    sepLineItem->setSeparator(true);

    m_controlMenu = std::make_unique<QMenu>();
    controlTimeItem = m_controlMenu->addAction(recordTimeText(0));
    controlTimeItem->setEnabled(false);
    controlPauseItem = m_controlMenu->addAction(localized("Pause Screen Recording"));
    connect(controlPauseItem, &QAction::triggered, this, [this] { screenPauseAction(); });
    controlStopItem = m_controlMenu->addAction(localized("Stop Recording"));
    connect(controlStopItem, &QAction::triggered, this, [this] { stopRecordAction(controlStopItem); });

    // The buttons of the control window (which stays beside the tray: its view's dragging is off).
    StatusControlWindow *controls = m_controlWindow.get();
    connect(controls->screenRecordStartBtn(), &QPushButton::clicked, this,
            [this, controls] { stopRecordAction(controls->screenRecordStartBtn()); });
    connect(controls->screenRecordPauseBtn(), &QPushButton::clicked, this, [this] { screenPauseAction(); });

    m_appearance->changeHander = [this] { updateIcon(); };
    // Hot-key presses are posted from the X event handler of the hot-key layer, which has no context:
    // they come on the process's own centre.
    m_notificationObser = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kHotKeyReceivedNotificationKey), [this](const Notification &n) { onHotKey(n); }, this);
    fullScreenBackdrop = [] { return otherFullScreenOnMainDisplay(); };
    // A click on the icon opens its menu too, as the right button does (trays differ in what they do).
    connect(m_mainItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_mainItem->contextMenu())
            m_mainItem->contextMenu()->popup(QCursor::pos());
    });
}

OTStatusBar::~OTStatusBar()
{
    m_mainItem->hide();
    m_mainItem->setContextMenu(nullptr);
    NotificationCenter::defaultCenter().removeObserver(m_notificationObser);
    if (m_screenRecording)
        m_settings.setRegistShortCuts(false);
}

const char *OTStatusBar::runningItemFormat(int kind)
{
    switch (kind) {
    case kRecordKindCamera:
        return "Camera Recording(%02lu:%02lu:%02lu)";
    case kRecordKindIOSDevice:
        return "iOS Devices Recording(%02lu:%02lu:%02lu)";
    default:
        return "Audio Recording(%02lu:%02lu:%02lu)";
    }
}

QAction *OTStatusBar::runningItem(int kind) const
{
    switch (kind) {
    case kRecordKindCamera:
        return cameraRecordItem;
    case kRecordKindIOSDevice:
        return iOSRecordItem;
    case kRecordKindSoundOnly:
        return audioRecordItem;
    default:
        return nullptr;
    }
}

QMenu *OTStatusBar::menu()
{
    if (m_menu)
        return m_menu.get();
    m_menu = std::make_unique<QMenu>();
    m_menu->setTitle(QStringLiteral("MainMenu"));
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
    srMenuItem = m_menu->addAction(localized("Record Screen"));
    connect(srMenuItem, &QAction::triggered, this, [this] { screenRecordAction(); });
    crMenuItem = m_menu->addAction(localized("Record by Camera"));
    connect(crMenuItem, &QAction::triggered, this, [this] { cameraRecordAction(); });
    if (!m_iOSMenu)
        m_iOSMenu = std::make_unique<QMenu>();
    m_iOSMenu->setTitle(localized("Record by iOS Devices"));
    irMenuItem = m_menu->addMenu(m_iOSMenu.get());
    arMenuItem = m_menu->addAction(localized("Record Audio"));
    connect(arMenuItem, &QAction::triggered, this, [this] { audioRecordAction(); });
    m_menu->addSeparator();
    showMainItem = m_menu->addAction(localized("Open Veltrin Zorvane"));
    showMainItem->setCheckable(true);
    showMainItem->setChecked(false);
    connect(showMainItem, &QAction::triggered, this, [this] {
        // The item's state follows the main window, never the click: the window reports back.
        showMainItem->setChecked(!showMainItem->isChecked());
        showMainWindow();
    });
    quitItem = m_menu->addAction(localized("Quit %@").replace(QLatin1String("%@"), QGuiApplication::applicationDisplayName()));
    connect(quitItem, &QAction::triggered, this, [this] { exit(); });
    return m_menu.get();
}

void OTStatusBar::setRecordtype(int mask)
{
    menu();
    m_recordtype = mask;
    if (!(mask & kRecordKindScreen)) {
        m_screenRecording = false;
        m_screenPausing = false;
        m_settings.setRegistShortCuts(false);
    }
    if ((mask & kRecordKindScreen) && m_screenRecording) {
        showControlView();
    } else {
        removeControlView();
        applyIdleAppearance();
        setTrayVisible();
    }
    updateIcon();

    quitItem->setEnabled(mask == 0);
    const auto launchable = [&](int kind) { return !(mask & kind) && (m_launchable & kind); };
    srMenuItem->setEnabled(launchable(kRecordKindScreen));
    crMenuItem->setEnabled(launchable(kRecordKindCamera));
    const bool anyDevice = !m_iOSDevices.isEmpty() ||
                           !(m_receiver ? *m_receiver : ConnectedSenders::receiver()).connectClients().isEmpty();
    irMenuItem->setEnabled(launchable(kRecordKindIOSDevice) && anyDevice);
    arMenuItem->setEnabled(launchable(kRecordKindSoundOnly));

    for (QAction *item : {m_pauseMenuItem.data(), m_pauseSeplineItem.data(), m_stopMenuItem.data()}) {
        if (item)
            item->setVisible(m_screenRecording);
    }
}

void OTStatusBar::setLaunchableKinds(int kinds)
{
    m_launchable = kinds;
    setRecordtype(m_recordtype);
}

void OTStatusBar::applyIdleAppearance()
{
    QMenu *statusMenu = menu();
    m_iconName = idleIconName(m_appearance->isDark());
    m_mainItem->setIcon(QIcon(kit::kitPixmap(m_iconName, kTrayIconSize)));
    m_mainItem->setToolTip(QGuiApplication::applicationDisplayName());
    m_mainItem->setContextMenu(statusMenu);

    QList<QAction *> taken;
    for (int kind : {int(kRecordKindSoundOnly), int(kRecordKindIOSDevice), int(kRecordKindCamera)}) {
        if (!(m_recordtype & kind))
            continue;
        QAction *item = runningItem(kind);
        if (!statusMenu->actions().contains(item))
            updateRecordTime(0, kind);
        taken << item;
    }
    for (QAction *item : {cameraRecordItem, iOSRecordItem, audioRecordItem, sepLineItem})
        statusMenu->removeAction(item);
    if (!taken.isEmpty()) {
        statusMenu->insertAction(statusMenu->actions().value(0), sepLineItem);
        for (QAction *item : taken)
            statusMenu->insertAction(statusMenu->actions().value(0), item);
    }
}

void OTStatusBar::setTrayVisible()
{
    // Without a tray on this desktop there is nothing to show; the controls window still works.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_mainItem->show();
}

void OTStatusBar::showControlView()
{
    m_mainItem->setContextMenu(m_controlMenu.get());
    updateRecordTime(0, kRecordKindScreen);
    StatusControlWindow *controls = m_controlWindow.get();
    if (!m_controlShown) {
        QScreen *primary = QGuiApplication::primaryScreen();
        const QRect available = primary ? primary->availableGeometry() : QRect();
        controls->setGeometry(StatusControlWindow::frameBeside(m_mainItem->geometry(), available));
    }
    m_controlShown = true;
    controls->show();
    controls->raise();
    setTrayVisible();
    updateIcon();
}

void OTStatusBar::removeControlView()
{
    m_controlShown = false;
    m_controlWindow->hide();
}

void OTStatusBar::updateIcon()
{
    const bool dark = m_appearance->isDark();
    if (m_controlShown) {
        m_mainItem->setContextMenu(m_controlMenu.get());
        m_controlWindow->applyLook(dark, m_screenPausing);
        m_iconName = stopIconName(dark);
    } else if (m_menu && !m_iconName.isEmpty()) {
        m_iconName = idleIconName(dark);
    } else {
        return; // no mask applied yet: neither icon nor menu
    }
    m_mainItem->setIcon(QIcon(kit::kitPixmap(m_iconName, kTrayIconSize)));
}

void OTStatusBar::updateRecordTime(std::uint64_t seconds, int type)
{
    if (type == kRecordKindScreen) {
        const QString text = recordTimeText(seconds);
        m_controlWindow->screenRecordTimeLbl()->setText(text);
        m_controlWindow->update();
        controlTimeItem->setText(text);
        m_mainItem->setToolTip(text);
        return;
    }
    if (QAction *item = runningItem(type))
        item->setText(fillRecordTime(localized(runningItemFormat(type)), seconds));
}

void OTStatusBar::setIOSDevices(const QList<RecordDevice> &cables)
{
    menu();
    m_iOSDevices = cables;
    m_shownDevices = IOSDeviceList::withSenders(cables, m_receiver ? *m_receiver : ConnectedSenders::receiver());
    m_iOSMenu->clear();
    for (int i = 0; i < m_shownDevices.count(); ++i) {
        // A sender's name is its own text: an "&" in it is shown, not taken for a mnemonic.
        QAction *entry = m_iOSMenu->addAction(IOSDeviceList::menuTitle(m_shownDevices.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setData(i);
        entry->setEnabled(true);
        connect(entry, &QAction::triggered, this, [this, entry] { iOSRecordAction(entry); });
    }
    irMenuItem->setEnabled(true);
}

void OTStatusBar::setMainWindowHide(bool hidden)
{
    menu();
    showMainItem->setChecked(!hidden);
    showMainItem->setText(localized(hidden ? "Show Main Window" : "Hide Main Window"));
}

bool OTStatusBar::mainWindowHide() const { return !showMainItem || !showMainItem->isChecked(); }

void OTStatusBar::setScreenRecording(bool on)
{
    m_screenRecording = on;
    setRecordtype(m_recordtype);
    updateShortCuts();
}

void OTStatusBar::updateShortCuts()
{
    // The keys are taken from every other program while held, so they are held only while the user
    // wants shortcuts at all.
    m_settings.setRegistShortCuts(m_screenRecording && m_settings.enabledRecordShortCut());
}

void OTStatusBar::setScreenPausing(bool on)
{
    m_screenPausing = on;
    updateIcon();
    applyPauseTitles();
}

void OTStatusBar::applyPauseTitles()
{
    const QString title = localized(m_screenPausing ? "Resume Screen Recording" : "Pause Screen Recording");
    controlPauseItem->setText(title);
    if (m_pauseMenuItem)
        m_pauseMenuItem->setText(title);
}

void OTStatusBar::setEnabled(bool on)
{
    m_controlWindow->screenRecordStartBtn()->setEnabled(on);
    m_controlWindow->screenRecordPauseBtn()->setEnabled(on);
    controlPauseItem->setEnabled(on);
    controlStopItem->setEnabled(on);
    for (QAction *item : {m_pauseMenuItem.data(), m_stopMenuItem.data()}) {
        if (item)
            item->setEnabled(on);
    }
}

bool OTStatusBar::enabled() const { return m_controlWindow->screenRecordPauseBtn()->isEnabled(); }

void OTStatusBar::setMainMenuItems(QAction *pauseItem, QAction *pauseSepline, QAction *stopItem)
{
    m_pauseMenuItem = pauseItem;
    m_pauseSeplineItem = pauseSepline;
    m_stopMenuItem = stopItem;
    for (QAction *item : {pauseItem, pauseSepline, stopItem}) {
        if (item)
            item->setVisible(m_screenRecording);
    }
    applyPauseTitles();
}

QRect OTStatusBar::mainItemFrame() const
{
    if (m_controlShown)
        return m_controlWindow->geometry();
    QScreen *primary = QGuiApplication::primaryScreen();
    const QRect tray = m_mainItem->geometry();
    if (tray.isValid() && !tray.isEmpty())
        return tray;
    // No tray rectangle from the desktop: the place where the controls will appear.
    return StatusControlWindow::frameBeside({}, primary ? primary->availableGeometry() : QRect());
}

void OTStatusBar::activateApplication()
{
    // The nearest thing to bringing the whole program forward: the program's own front window, when
    // none of its windows is active, asks for the focus (the window manager may refuse).
    if (QApplication::activeWindow())
        return;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && !w->isMinimized() && (type == Qt::Window || type == Qt::Dialog)) {
            w->activateWindow();
            return;
        }
    }
}

void OTStatusBar::request(int kind, int action, const RecordDevice &device)
{
    activateApplication();
    if (hander)
        hander(kind, action, device);
}

void OTStatusBar::screenRecordAction() { request(kRecordKindScreen, kStatusActionStart); }

void OTStatusBar::cameraRecordAction() { request(kRecordKindCamera, kStatusActionStart); }

void OTStatusBar::audioRecordAction() { request(kRecordKindSoundOnly, kStatusActionStart); }

void OTStatusBar::iOSRecordAction(QAction *entry)
{
    // The entry's own device, looked up again: a device that went away since the submenu was built is
    // not replaced by whichever one now sits at that position.
    const RecordDevice device = entry ? m_shownDevices.at(entry->data().toInt()) : RecordDevice{};
    const bool present = device.type == RecordDevice::Type::Capture
                             ? m_iOSDevices.contains(device)
                             : (m_receiver ? *m_receiver : ConnectedSenders::receiver()).isConnected(device);
    if (device.isNone() || !present) {
        activateApplication();
        return;
    }
    request(kRecordKindIOSDevice, kStatusActionStart, device);
}

void OTStatusBar::screenPauseAction() { request(kRecordKindScreen, kStatusActionPause); }

void OTStatusBar::stopRecordAction(QObject *sender)
{
    // The sender's position among the stop controls names the kind: 1 << position.
    const QObject *stops[] = {m_controlWindow->screenRecordStartBtn(), cameraRecordItem, iOSRecordItem, audioRecordItem};
    int kind = sender == controlStopItem ? int(kRecordKindScreen) : 0;
    for (int i = 0; i < 4 && !kind; ++i) {
        if (stops[i] == sender)
            kind = 1 << i;
    }
    if (kind)
        request(kind, kStatusActionStop);
    else
        activateApplication();
}

void OTStatusBar::showMainWindow()
{
    activateApplication();
    if (windowHander)
        windowHander(mainWindowHide());
}

void OTStatusBar::exit() { QCoreApplication::quit(); }

void OTStatusBar::menuWillOpen()
{
    const bool backdrop = fullScreenBackdrop && fullScreenBackdrop();
    const QString title = localized("Record Screen");
    for (QAction *item : menu()->actions()) {
        if (item->text() == title)
            item->setEnabled(!(m_recordtype & kRecordKindScreen) && !backdrop);
    }
}

void OTStatusBar::onHotKey(const Notification &note)
{
    if (!m_screenRecording || !m_settings.enabledRecordShortCut())
        return;
    const QStringList pressed = pressedShortcut(note.userInfo.value(QString::fromLatin1(kModifiersKey)).toUInt(),
                                                note.userInfo.value(QString::fromLatin1(kHotKeyIDKey)).toUInt());
    // The shortcuts are read at every press, so a change in the settings counts at once.
    const int action = hotKeyAction(pressed, m_settings.pausingCuts(), m_settings.stopCuts());
    if (action >= 0 && m_screenRecording && hander)
        hander(kRecordKindScreen, action, {});
}

} // namespace zv
