#include "app/AppDelegate.h"

#include "app/update/DesktopNotifier.h"
#include "app/Application.h"
#include "app/DesktopShellPorts.h"
#include "services/contracts/AppContext.h"
#include "services/contracts/RecordKind.h"
#include "services/status/OTStatusBar.h"
#include "app/DeviceSources.h"
#include "app/MainWindow.h"
#include "app/QuitSequence.h"
#include "app/RecordingRecovery.h"
#include "app/ViewController.h"
#include "app/audio/AudioTabController.h"
#include "app/WindowFactories.h"
#include "services/contracts/RecordKind.h"
#include "services/devices/ReceiverSenders.h"
#include "AirPlay/JZAirplayManager.h"
#include "audio/AutoAudioCenter.h"
#include "engine/GeneralSettings.h"
#include "engine/MachineInfo.h"
#include "platform/core/Analytics.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"
#include "ui/alerts/ErrorAlertView.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenuBar>
#include <QPointer>

namespace zv {

namespace {
QPointer<AppDelegate> g_shared;

bool isProgramWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}
} // namespace

AppDelegate *AppDelegate::shared() { return g_shared.data(); }

AppDelegate::AppDelegate(AppContext &context) : m_context(context)
{
    g_shared = this;
    QuitSequence::Steps steps;
    steps.recording = [this] { return viewController && viewController->recodeType() != 0; };
    steps.answerCards = [] {
        QList<QPointer<ErrorAlertView>> cards;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *card = qobject_cast<ErrorAlertView *>(w))
                cards << card; // also one in a window that is hidden now: it holds its recording back
        for (const auto &card : cards)
            if (card)
                card->saveAction();
    };
    steps.finishRecordings = [this](std::function<void()> done) {
        if (viewController)
            viewController->finishAllRecordings(std::move(done));
        else
            done();
    };
    steps.exit = [] {
        // Every window goes with the loop (players and their prompts included); none is asked first.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && isProgramWindow(w))
                w->hide();
        QCoreApplication::exit(0);
    };
    steps.exitNow = [] { Application::exitNow(1); };
    m_quit = std::make_unique<QuitSequence>(std::move(steps));
}

AppDelegate::~AppDelegate()
{
    applicationWillTerminate();
    delete window;
}

void AppDelegate::loadMainInterface()
{
    window = new MainWindow(this);
    menu = buildMainMenu();
    viewController = new ViewController(this, menu, openRecentMenuItem, window);
    window->setCentralWidget(viewController);
    viewController->initViews();
    viewController->updateOpenRecentMenuItemStatus();
    wireStatusItem();
}

void AppDelegate::wireStatusItem()
{
    OTStatusBar &bar = m_context.statusItem();
    bar.hander = viewController->statusHander();
    bar.windowHander = [this](bool show) {
        if (window)
            window->windowHander(show);
    };
    // The main menu's pause and stop items belong to the status item: it shows, retitles and enables them
    // with the screen recording, and they ask for what its own pause and stop controls ask for.
    bar.setMainMenuItems(pauseMenuItem, pauseSeplineItem, stopMenuItem);
    connect(pauseMenuItem, &QAction::triggered, &bar, [&bar] { bar.screenPauseAction(); });
    connect(stopMenuItem, &QAction::triggered, &bar, [&bar] { bar.stopRecordAction(bar.controlStopItem); });
    connect(viewController, &ViewController::recodeTypeChanged, &bar, [&bar](int mask) { bar.setRecordtype(mask); });
    // The sound-only recording's clock reaches its running-time item in the status menu.
    viewController->view().audioTab->updateRecordTime = [&bar](std::uint64_t seconds) {
        bar.updateRecordTime(seconds, kRecordKindSoundOnly);
    };
    connect(window, &MainWindow::mainWindowHideChanged, &bar, [&bar](bool hidden) { bar.setMainWindowHide(hidden); });
    connect(viewController, &ViewController::deviceListsRefreshed, &bar,
            [&bar] { bar.setIOSDevices(DeviceSources::shared().cables()); });
    bar.setIOSDevices(DeviceSources::shared().cables());
    const WindowFactories &factories = WindowFactories::shared();
    bar.setLaunchableKinds((factories.screenRecorderWindow ? kRecordKindScreen : 0) |
                           (factories.cameraRecorderWindow ? kRecordKindCamera : 0) |
                           (factories.deviceRecorderWindow || factories.airDeviceRecorderWindow ? kRecordKindIOSDevice : 0) |
                           kRecordKindSoundOnly);
    bar.setRecordtype(viewController->recodeType());
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The bundled crypto library of the original platform is not needed: the receiver links the
    // system's libcrypto. The receiver is wired before the main interface, which starts it.
    wireReceiver();
    loadMainInterface();
    menu->setStyleSheet(QStringLiteral("QMenuBar { background: #1C1C1E; color: #FFFFFF; }"
                                       "QMenuBar::item:selected { background: #1F6FD6; }"));
    window->setMenuBar(menu);
    window->setIsVisible(true);
    window->raise();
    window->activateWindow();
    // Settings that could not be read were replaced by the defaults: the user hears of it once, here.
    if (const QString &problem = m_context.settings.loadProblem(); !problem.isEmpty())
        viewController->ports().showMessage(problem);
    // The usage-analytics client writes its events to a local log, and only once the application's
    // secret is configured (empty by default: off). There is no crash-report upload.
    if (!m_context.defaults.object(QStringLiteral("AnalyticsAppSecret")).toString().isEmpty())
        m_context.analytics.start();
    Dispatch::global([analytics = &m_context.analytics] {
        analytics->event(QStringLiteral("Device_Info"), {{QStringLiteral("compatible"), GetCompatible()},
                                                                  {QStringLiteral("model"), GetProductName()},
                                                                  {QStringLiteral("os"), GetSystemVersion()}});
    });
    Dispatch::global([] { fetchSysConfigInfo(); });
    // The routing centre, created once; its shutdown hook restores the user's devices on every exit.
    AutoAudioCenter &audio = m_context.audioRouting();
    viewController->setPorts(std::make_unique<DesktopShellPorts>(viewController, &audio));
    audio.systemSoundMissingHander = [] {
        static DesktopNotifier *notifier = new DesktopNotifier; // lives as long as the program
        notifier->deliver(localized("System sound is not being recorded"),
                          localized("The sound server stopped, or Zorvane's audio devices were removed. Recordings have "
                                    "no system sound until they are back; Zorvane brings them back as soon as the "
                                    "sound server is there."),
                          {});
    };
    if (auto *app = qobject_cast<Application *>(QCoreApplication::instance()))
        app->setQuitRequestHandler([this] { requestQuit(); });
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
    // The session ends: what records is saved before the session manager ends the program.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { requestQuit(); }, Qt::DirectConnection);
    recoverLeftRecordings();
}

void AppDelegate::recoverLeftRecordings()
{
    const RecoveredRecordings found = zv::recoverLeftRecordings(m_context.settings.defaultAudioPath());
    if (found.notice.isEmpty())
        return;
    viewController->updateOpenRecentMenuItemStatus();
    qInfo().noquote() << "notice:" << found.notice;
    // Once the main window is on the screen, so that the notice comes up over it.
    QPointer<ViewController> vc = viewController;
    Dispatch::after(0.5, vc.data(), [vc, text = found.notice] {
        if (vc)
            vc->ports().showMessage(text);
    });
}

bool AppDelegate::hasVisibleWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && isProgramWindow(w))
            return true;
    return false;
}

void AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!window)
        return;
    if (!hasVisibleWindows && !window->isVisible())
        window->setIsVisible(true);
    if (window->isVisible() && !window->isMinimized()) {
        window->raise();
        window->activateWindow();
    }
}

bool AppDelegate::windowShouldClose()
{
    if (viewController && viewController->recodeType() == 0 && window)
        window->setIsVisible(false);
    return false;
}

void AppDelegate::applicationWillTerminate()
{
    if (viewController)
        viewController->ports().resetAudioConfig();
}

void AppDelegate::fetchSysConfigInfo()
{
    UserDefaults::standard().setBool(QStringLiteral("kEnableAudioPlugKey"), true);
    UserDefaults::standard().synchronize();
}

void AppDelegate::requestQuit() { m_quit->request(); }

void AppDelegate::wireReceiver()
{
    // Senders on the local network reach the program on port 5000 of every interface. The private test
    // environment moves it to a free port on the loopback interface (ZV_RECEIVER_ADDRESS, "host:port"), so
    // that programs under test never listen on the machine's real interfaces nor fight over one port.
    ReceiverOptions options;
    options.deviceId = [] { return getDeviceId(); };
    const QString moved = qEnvironmentVariable("ZV_RECEIVER_ADDRESS");
    const qsizetype colon = moved.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        options.listenAddress = QHostAddress(moved.left(colon));
        options.port = quint16(moved.mid(colon + 1).toUInt());
    }
    JZAirplayManager::setProgramOptions(options);
    static ReceiverSenders senders(JZAirplayManager::manager()); // lives as long as the receiver
    ConnectedSenders::install(&senders);
    DeviceSources &sources = DeviceSources::shared();
    sources.airSenders = [] { return ConnectedSenders::receiver().connectClients(); };
    sources.startReceiver = [](QSize size, const QString &name) {
        JZAirplayManager::manager().startAirPlayForSize(QSizeF(size), name);
    };
}

} // namespace zv
