// The main menu and its actions. Every recording action only forwards to the main controller, on a later
// turn of the main queue.
#include "app/AppDelegate.h"

#include "services/windows/WindowMenu.h"
#include "app/DesktopActions.h"
#include "app/update/UpdateChecks.h"
#include "app/MainWindow.h"
#include "app/ViewController.h"
#include "app/WindowFactories.h"
#include "app/SRMenuView.h"
#include "engine/NSString+URLEncode.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace zv {

namespace {

QAction *addItem(QMenu *menu, const char *title, QObject *context, std::function<void()> action,
                 const QKeySequence &keys = {})
{
    QAction *a = menu->addAction(localized(title));
    if (!keys.isEmpty())
        a->setShortcut(keys);
    QObject::connect(a, &QAction::triggered, context, [action] { action(); });
    return a;
}

QAction *tagged(QAction *a, int tag)
{
    a->setProperty("tag", tag);
    return a;
}

// Outside addresses are settings; empty (the default) switches the item off.
QString supportMailAddress() { return UserDefaults::standard().object(QStringLiteral("SupportMailAddress")).toString(); }
QString supportPage() { return UserDefaults::standard().object(QStringLiteral("SupportPageAddress")).toString(); }
// The product page differs by language: the string tables translate this key to the page's address.
QString productPage()
{
    const QString page = localized("ProductPageAddress");
    return page == QLatin1String("ProductPageAddress") ? QString() : page;
}

} // namespace

QMenuBar *AppDelegate::buildMainMenu()
{
    auto *bar = new QMenuBar(window);

    QMenu *app = bar->addMenu(QGuiApplication::applicationDisplayName());
    QAction *prefs = addItem(app, "Preferences...", this, [this] { prefrenceAction(); }, QKeySequence::Preferences);
    prefs->setEnabled(bool(WindowFactories::shared().generalSettingWindow));
    // "Check for Updates" opens the product page; the checks themselves run on their own, hourly. Without
    // the page's address (the default) it is off, as the other items of outside services are.
    addItem(app, "Check for Updates", this, [] { openWebPage(productPage()); })->setEnabled(!productPage().isEmpty());
    startUpdateChecks(this, [] { return productPage(); });
    app->addSeparator();
    addItem(app, "Quit Zorvane", this, [this] { requestQuit(); }, QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *file = bar->addMenu(localized("File"));
    tagged(addItem(file, "Screen Recording", this, [this] { m_ScreenRecord(); }), 1);
    tagged(addItem(file, "Camera Recording", this, [this] { m_CameraRecord(); }), 2);
    QAction *iOS = tagged(file->addAction(localized("iOS Devices Recording")), 3);
    auto *devices = new QMenu(file);
    iOS->setMenu(devices);
    // The device list fills this submenu; each item carries its device (RecordDevice in its data).
    connect(devices, &QMenu::triggered, this, [this](QAction *item) { m_iOSRecord(item); });
    tagged(addItem(file, "Audio Recording", this, [this] { m_AudioRecord(); }), 4);
    file->addSeparator();
    openRecentMenuItem = file->addAction(localized("Open Recent"));
    openRecentMenuItem->setEnabled(false);
    pauseSeplineItem = file->addSeparator();
    pauseMenuItem = file->addAction(localized("Pause"));
    stopMenuItem = file->addAction(localized("Stop"));
    for (QAction *a : {pauseSeplineItem, pauseMenuItem, stopMenuItem})
        a->setVisible(false);

    windowMenu = bar->addMenu(localized("Window"));
    addItem(windowMenu, "Minimize", this, [this] {
        if (window)
            window->setIsMiniaturized(true);
    }, QKeySequence(Qt::CTRL | Qt::Key_M));
    // The open windows follow: the main window first, then each window that lists itself.
    m_context.windowMenu.attach(windowMenu);
    if (window)
        m_context.windowMenu.addWindowsItem(window, localized("Veltrin Zorvane"), [w = QPointer<MainWindow>(window)] {
            if (w)
                w->windowHander(true);
        });

    QMenu *help = bar->addMenu(localized("Help"));
    addItem(help, "More Products", this, [this] { moreAction(); })->setEnabled(!productPage().isEmpty());
    addItem(help, "FAQ", this, [this] { faqAction(); })->setEnabled(!supportPage().isEmpty());
    help->addSeparator();
    const bool mail = !supportMailAddress().isEmpty();
    addItem(help, "Report a Bug", this, [this] { reportABug(); })->setEnabled(mail);
    addItem(help, "Propose a New Feature", this, [this] { proposeANewFeature(); })->setEnabled(mail);
    addItem(help, "General Questions", this, [this] { generalQuestions(); })->setEnabled(mail);
    return bar;
}

void AppDelegate::m_ScreenRecord()
{
    Dispatch::main(this, [this] {
        if (viewController)
            viewController->screenRecord();
    });
}

void AppDelegate::m_CameraRecord()
{
    Dispatch::main(this, [this] {
        if (viewController)
            viewController->cameraRecod();
    });
}

void AppDelegate::m_iOSRecord(QAction *sender)
{
    QPointer<QAction> item = sender;
    Dispatch::main(this, [this, item] {
        if (viewController && item)
            viewController->m_iOSRecord(item);
    });
}

void AppDelegate::m_AudioRecord()
{
    Dispatch::main(this, [this] {
        if (!viewController)
            return;
        viewController->showAudioTab();
        // Starts only if no sound recording runs by then: a second request must not stop the first.
        Dispatch::after(0.3, this, [this] {
            if (viewController)
                viewController->startSoundRecording();
        });
    });
}

void AppDelegate::moreAction() { openWebPage(productPage()); }

void AppDelegate::faqAction() { openWebPage(supportPage()); }

void AppDelegate::mailTo(const QString &address, const QString &title)
{
    // The address goes in as it stands; the subject is percent-encoded.
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:%1?subject=%2").arg(address, URLEncode(title)),
                                   QUrl::TolerantMode));
}

void AppDelegate::reportABug() { mailTo(supportMailAddress(), feedbackSubject("Report a Bug")); }

void AppDelegate::proposeANewFeature() { mailTo(supportMailAddress(), feedbackSubject("Propose a New Feature")); }

void AppDelegate::generalQuestions() { mailTo(supportMailAddress(), feedbackSubject("General Questions")); }

void AppDelegate::prefrenceAction()
{
    const auto &factory = WindowFactories::shared().generalSettingWindow;
    if (!factory)
        return;
    QPointer<QWidget> settings = factory();
    Dispatch::after(0.3, this, [settings] {
        if (settings) {
            settings->setVisible(true);
            settings->raise();
        }
    });
}

} // namespace zv
