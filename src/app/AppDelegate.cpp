#include "app/AppDelegate.h"

#include "app/update/DesktopNotifier.h"

#include "services/timer/RecordTimerWindow.h"
#include "app/Application.h"
#include "app/DesktopActions.h"
#include "services/status/OTStatusBar.h"
#include "app/DeviceSources.h"
#include "app/MainWindow.h"
#include "app/ViewController.h"
#include "app/WindowFactories.h"
#include "audio/AutoAudioCenter.h"
#include "engine/MachineInfo.h"
#include "platform/core/Analytics.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

namespace zv {

namespace {
QPointer<AppDelegate> g_shared;
// How long a quit waits for running recordings to hand back their files before it goes anyway.
constexpr int kQuitWaitMs = 30000;
} // namespace

AppDelegate *AppDelegate::shared() { return g_shared.data(); }

AppDelegate::AppDelegate() { g_shared = this; }

AppDelegate::~AppDelegate()
{
    applicationWillTerminate();
    delete window;
}

void AppDelegate::loadMainInterface()
{
    window = new MainWindow(this);
    menu = buildMainMenu();
    viewController = new ViewController(this, window);
    window->setCentralWidget(viewController);
    wirePorts();
    viewController->initViews();
    viewController->updateOpenRecentMenuItemStatus();
    wireStatusItem();
}

void AppDelegate::wireStatusItem()
{
    OTStatusBar &bar = OTStatusBar::statusBar();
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
    connect(window, &MainWindow::mainWindowHideChanged, &bar, [&bar](bool hidden) { bar.setMainWindowHide(hidden); });
    bar.setIOSDevices(DeviceSources::shared().cables());
    bar.setRecordtype(viewController->recodeType());
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The bundled crypto library of the original platform is not needed: the receiver links the
    // system's libcrypto.
    loadMainInterface();
    menu->setStyleSheet(QStringLiteral("QMenuBar { background: #1C1C1E; color: #FFFFFF; }"
                                       "QMenuBar::item:selected { background: #3B99FC; }"));
    window->setMenuBar(menu);
    window->setIsVisible(true);
    window->raise();
    window->activateWindow();
    // The usage-analytics client writes its events to a local log, and only once the application's
    // secret is configured (empty by default: off). There is no crash-report upload.
    if (!UserDefaults::standard().object(QStringLiteral("AnalyticsAppSecret")).toString().isEmpty())
        Analytics::shared().start();
    Dispatch::global([] {
        Analytics::shared().event(QStringLiteral("Device_Info"), {{QStringLiteral("compatible"), GetCompatible()},
                                                                  {QStringLiteral("model"), GetProductName()},
                                                                  {QStringLiteral("os"), GetSystemVersion()}});
    });
    Dispatch::global([] { fetchSysConfigInfo(); });
    // The routing centre, created once; its shutdown hook restores the user's devices on every exit.
    AutoAudioCenter &audio = AutoAudioCenter::defaultCenter();
    viewController->resetAudioConfig = [&audio] { audio.resetAudioConfig(); };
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
}

bool AppDelegate::windowShouldClose()
{
    if (viewController && viewController->recodeType() == 0 && window)
        window->setIsVisible(false);
    return false;
}

void AppDelegate::applicationWillTerminate()
{
    if (viewController && viewController->resetAudioConfig)
        viewController->resetAudioConfig();
}

void AppDelegate::fetchSysConfigInfo()
{
    UserDefaults::standard().setBool(QStringLiteral("kEnableAudioPlugKey"), true);
    UserDefaults::standard().synchronize();
}

void AppDelegate::requestQuit()
{
    if (!viewController || viewController->recodeType() == 0 || m_quitting) {
        QCoreApplication::quit();
        return;
    }
    // Running recordings are finished first, so that their files are complete and listed.
    m_quitting = true;
    viewController->finishAllRecordings([] { QCoreApplication::quit(); });
    QTimer::singleShot(kQuitWaitMs, this, [] {
        logFailure("quit", 0, QStringLiteral("recordings did not finish in time"));
        QCoreApplication::quit();
    });
}

void AppDelegate::wirePorts()
{
    ViewController *vc = viewController;
    vc->revealInFileManager = [](const QString &path) { zv::revealInFileManager(path); };
    vc->hideSchedulingWindow = [] { RecordTimerWindow::window()->setIsVisible(false); };
    vc->modelName = [] { return GetProductName(); };
    vc->postUsageEvent = [](const QString &event, const QVariantMap &properties) {
        Analytics::shared().event(event, properties);
    };
    vc->showMessage = [vc](const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text,
                                    QMessageBox::Ok, vc->window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    };
    vc->askToDrop = [vc](const QString &question) {
        QMessageBox box(QMessageBox::Warning, localized("Note"), localized("Note"), QMessageBox::NoButton, vc->window());
        box.setInformativeText(question);
        QPushButton *yes = box.addButton(localized("YES"), QMessageBox::AcceptRole);
        box.addButton(localized("NO"), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.exec();
        return box.clickedButton() == yes;
    };
}

} // namespace zv
