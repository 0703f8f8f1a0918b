// Every window, panel, menu, dialog and alert of the program on the test display, in the program's one
// theme: each is opened as the program opens it, photographed from the X server, and every text in it
// is checked for its contrast against what is behind it (sampled from the picture) and for room in its
// control (measured with the control's font). ZV_LOOK_SHOTS=<folder> keeps the pictures.
#include "services/contracts/AppContext.h"
#include "app/AppDelegate.h"
#include "app/audio/AudioTabView.h"
#include "app/MainWindow.h"
#include "app/ViewController.h"
#include "app/WindowFactories.h"
#include "devices/camera/CameraRecorderWindow.h"
#include "devices/camera/DeviceCaptureEngine.h"
#include "engine/GeneralSettings.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/capture/TestCaptureDevice.h"
#include "platform/core/UserDefaults.h"
#include "player/PlayWindow.h"
#include "player/PromptAlertWindow.h"
#include "player/export/PlaySettingPanel.h"
#include "screen/overlay/SelectRectView.h"
#include "screen/window/ScreenRecorderWindow.h"
#include "services/settings/GeneralSettingWindow.h"
#include "services/status/MenuAlertWindow.h"
#include "services/status/OTStatusBar.h"
#include "services/status/StatusControlWindow.h"
#include "services/timer/RecordTimerWindow.h"
#include "support/EventLoop.h"
#include "support/LookCheck.h"
#include "support/MediaFixtures.h"
#include "ui/alerts/AlertWindow.h"
#include "ui/alerts/ErrorAlertView.h"
#include "ui/alerts/ExportProgressPanel.h"
#include "ui/alerts/TimerView.h"
#include "ui/base/KitTheme.h"
#include "ui/menus/BasePopView.h"
#include "ui/menus/PopMenu.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zv;

namespace {

// The top-level widgets shown now.
QList<QWidget *> shownWindows()
{
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << w;
    return shown;
}

// The top-level widget that was not shown before (dialogs, menus, bubbles open as their own windows).
QWidget *newestShown(const QList<QWidget *> &before)
{
    // When several windows appeared since the snapshot, the last one in Qt's list is returned;
    // when none did, the result is null.
    QWidget *found = nullptr;
    for (QWidget *w : shownWindows())
        if (!before.contains(w))
            found = w;
    return found;
}

// The program is started once for the whole suite and shared by the tests through static members.
// A test therefore hides or closes what it opened, so that the next one does not take it for part
// of its own picture.
class Look : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The theme is applied before the delegate is created and launched, so that the windows it
        // builds are made in that theme.
        kit::applyKitTheme();
        WindowFactories::registerBuiltWindows(AppContext::program());
        AppContext::program().settings.setRecordAudioType(RecordAudioTypeDevice); // no routing of the shared sound server
        s_delegate = new AppDelegate(AppContext::program());
        s_delegate->applicationDidFinishLaunching();
        s_dir = new QTemporaryDir;
        s_clip = s_dir->filePath(QStringLiteral("20240101120000000.mp4"));
        test::ClipParams clip;
        clip.size = QSize(1280, 720);
        clip.frames = 60;
        clip.toneHz = 440;
        // makeClip returns an error or nothing, so false means that the clip was written. The
        // player test and Open Recent both use this file.
        ASSERT_FALSE(test::makeClip(s_clip, clip));
    }
    static void TearDownTestSuite()
    {
        // The delegate goes first, while the clip still exists. Deleting the temporary folder then
        // removes the clip and the camera folder with it.
        delete s_delegate;
        delete s_dir;
    }

    // Photographs the window, keeps the picture when asked, and reports every finding.
    static void check(const char *name, QWidget *window)
    {
        // A fatal assertion leaves only this function, not the test that called it. That is why
        // callers that go on to use the widget test it for null themselves.
        ASSERT_NE(window, nullptr) << name;
        // One picture serves both purposes: it is the file that may be saved and the image from
        // which the contrast is sampled.
        const QImage shot = test::shootWindow(window);
        if (const QString folder = qEnvironmentVariable("ZV_LOOK_SHOTS"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            // The name given by the test becomes the file name, e.g. "player" is kept as
            // player.png. Two checks with the same name would overwrite each other's picture.
            shot.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        }
        const std::vector<QString> texts = test::textsSeen(window);
        // A window without any text would give the loops below nothing to object to and would pass
        // unnoticed, so finding no text is itself a failure.
        EXPECT_FALSE(texts.empty()) << name << ": no text found";
        for (const QString &text : texts)
            EXPECT_TRUE(test::foreignWords(text).isEmpty()) << name << ": \"" << text.toStdString() << "\"";
        // ADD_FAILURE does not stop the check, so one run lists every finding of a window and not
        // just the first.
        for (const test::LookFinding &f : test::checkLook(window, shot))
            ADD_FAILURE() << name << ": " << f;
    }
    // Runs `open`, then checks the top-level that appeared (or `expected` when given).
    static QWidget *checkOpened(const char *name, const std::function<void()> &open)
    {
        // The snapshot has to be taken before open runs, because the new window is recognised only
        // by its absence from this list.
        const QList<QWidget *> before = shownWindows();
        open();
        QWidget *shown = nullptr;
        // The condition assigns as it tests, so the window found on the last try is left in shown.
        // After 5 seconds without one it stays null and check reports the failure under this name.
        test::waitUntil([&] { return (shown = newestShown(before)) != nullptr; }, 5);
        check(name, shown);
        return shown;
    }
    static void checkMenu(const char *name, QMenu *menu, QPoint at)
    {
        // popup returns at once, where exec would block until the menu was closed. The picture can
        // therefore be taken while the menu is open, and hide clears the screen for the next one.
        menu->popup(at);
        test::waitUntil([&] { return menu->isVisible(); }, 5);
        check(name, menu);
        menu->hide();
    }

    static AppDelegate *s_delegate;
    static QTemporaryDir *s_dir;
    static QString s_clip;
};

AppDelegate *Look::s_delegate = nullptr;
QTemporaryDir *Look::s_dir = nullptr;
QString Look::s_clip;

TEST_F(Look, MainWindowItsTabsAndItsMenus)
{
    MainWindow *window = s_delegate->window;
    ViewController *vc = s_delegate->viewController;
    // With one recording in the list, Open Recent gets a submenu, which the loop over the menus
    // below then finds and checks.
    AppContext::program().settings.setLastEditFilePathArr(QStringList{s_clip});
    vc->updateOpenRecentMenuItemStatus();
    check("main-video", window);
    vc->setSelectType(1, false);
    check("main-audio", window);
    // The tab's views hold the record button the controller knows (the view class has no meta object).
    auto *audio = static_cast<AudioTabView *>(vc->view().audioRecordBtn->parentWidget());
    checkOpened("main-audio-source-menu", [&] { audio->sourceBtn->click(); });
    audio->sourceBtn->click();
    vc->setSelectType(0, false);
    int i = 0;
    // The menus are popped up at a fixed spot inside the window, 20 right and 30 down from its
    // corner, instead of being opened through the menu bar. Submenus go 200 further right.
    const QPoint at = window->geometry().topLeft() + QPoint(20, 30);
    for (QAction *top : s_delegate->menu->actions()) {
        if (!top->menu())
            continue;
        // The counter rises as the name is built: the first menu is kept as main-menu-0, and a
        // submenu opened under it is named with 1, as main-menu-1-sub. Bar entries without a menu
        // are skipped and use no number.
        checkMenu(qPrintable(QStringLiteral("main-menu-%1").arg(i++)), top->menu(), at);
        // And each submenu that has entries (Open Recent).
        for (QAction *item : top->menu()->actions())
            if (item->menu() && item->isEnabled() && !item->menu()->actions().isEmpty())
                checkMenu(qPrintable(QStringLiteral("main-menu-%1-sub").arg(i)), item->menu(), at + QPoint(200, 0));
    }
    checkMenu("status-menu", AppContext::program().statusItem().menu(), QPoint(1500, 40));
    // The recording controls beside the tray while a screen recording runs.
    StatusControlWindow *controls = AppContext::program().statusItem().controlWindow();
    controls->move(1500, 40);
    AppContext::program().statusItem().updateRecordTime(3725, 1);
    check("status-controls", controls);
    controls->hide();

    // The question asked before dropping a recording that was left behind: a modal box.
    bool seen = false;
    // The timer is armed before the question is asked, because askToDrop returns only after the
    // box is answered. The timer fires in the box's own event loop, takes the picture and rejects
    // the question. Armed afterwards, it would never run and the test would hang.
    QTimer::singleShot(300, [&] {
        QWidget *box = QApplication::activeModalWidget();
        check("main-drop-question", box);
        seen = true;
        if (auto *question = qobject_cast<QMessageBox *>(box))
            question->reject();
    });
    vc->ports().askToDrop(QStringLiteral("The recording of 12:00 was not finished. Drop it?"));
    // Shows that the picture was taken while askToDrop was still waiting, since the lambda sets
    // the flag only from inside that call.
    EXPECT_TRUE(seen);
}

TEST_F(Look, SettingsAndSchedulingWindows)
{
    GeneralSettingWindow *settings = GeneralSettingWindow::window();
    settings->setIsVisible(true);
    check("settings-general", settings);
    settings->videoSavedPathSelected();
    // The pointer is tested first because the menu may not have been created, and the fatal
    // assertion keeps the next line from passing a missing menu on.
    ASSERT_TRUE(settings->videoSavedPathPopMenu && settings->videoSavedPathPopMenu->isVisible());
    check("settings-folder-menu", settings->videoSavedPathPopMenu.get());
    settings->videoSavedPathSelected();
    settings->setType(GeneralSettingWindow::Shortcuts);
    check("settings-shortcuts", settings);
    settings->setIsModifyPausingShortCut(true);
    check("settings-shortcut-editing", settings);
    // Editing is switched off again before hiding: the test does not delete this window, so
    // whatever it leaves set would stay with it.
    settings->setIsModifyPausingShortCut(false);
    settings->setIsVisible(false);

    RecordTimerWindow *timer = RecordTimerWindow::window();
    // Both the start time and the duration are switched on before the window is shown, so their
    // controls are in the picture in their opened state.
    timer->setStartControlEnabed(true);
    timer->setStartControlOpened(true);
    timer->setDurationControlOpened(true);
    timer->setIsVisible(true);
    check("scheduling", timer);
    timer->setControlType(0); // a length of one's own: hours, minutes and seconds to choose
    check("scheduling-custom", timer);
    timer->hourPopView->itemAction();
    // The && stops at a null menu, so the waiting lambda dereferences popMenu only when there is
    // one.
    ASSERT_TRUE(timer->hourPopView->popMenu() && test::waitUntil([&] { return timer->hourPopView->popMenu()->isVisible(); }, 5));
    check("scheduling-hours-menu", timer->hourPopView->popMenu());
    timer->hourPopView->reset();
    timer->setIsVisible(false);
}

TEST_F(Look, ScreenRecordingOverlayAndItsMenus)
{
    // The pointer takes ownership of the window, so a failed assertion that returns early still
    // destroys the overlay and does not leave it covering the screen for the tests that follow.
    std::unique_ptr<ScreenRecorderWindow> w(ScreenRecorderWindow::window());
    w->start();
    ASSERT_TRUE(test::waitUntil([&] { return w->isVisible(); }, 5));
    // A region picked in the middle of the screen shows the settings panel beside it.
    overlay::SelectRectModel &m = w->selectView->model();
    // The region is centred across and reaches from 100 above the middle to 300 below it. On a
    // 1920 by 1080 screen that is x 660 to 1260 and y 440 to 840, which leaves room at the side
    // for the panel.
    const QRectF crop(w->width() / 2.0 - 300, w->height() / 2.0 - 100, 600, 400);
    // The model is filled in directly in place of a mouse drag. Both rectangles and the finished
    // flag are set before selectHander announces the selection, so whoever reacts to it finds a
    // complete state.
    m.setCropRect(crop);
    m.setSelectRect(crop);
    m.setDidFinishPicker(true);
    m.selectHander(true, 0, crop);
    ASSERT_TRUE(test::waitUntil([&] { return !w->settingView->isHidden(); }, 5));
    check("screen-panel", w.get());
    // The two pop-up controls are driven alike: open, wait until visible, check, and reset before
    // the next one opens. The picture's name is picked by comparing the pointer.
    for (BasePopView *pop : {w->exportSelectPop, w->recordTypePop}) {
        pop->itemAction();
        ASSERT_TRUE(pop->popMenu() && test::waitUntil([&] { return pop->popMenu()->isVisible(); }, 5));
        check(pop == w->exportSelectPop ? "screen-quality-menu" : "screen-type-menu", pop->popMenu());
        pop->reset();
    }
    checkOpened("screen-sound-menu", [&] { w->audioDeviceSelectBtn->click(); });
    w->audioDeviceSelectBtn->click();
    checkOpened("screen-size-menu", [&] { w->sizeSelectBtn->click(); });
    w->sizeSelectBtn->click();
    w->close();
}

TEST_F(Look, PlayerItsDialogsSheetsAndPrompt)
{
    std::shared_ptr<PlayWindow> player = PlayWindow::windowWithFile(s_clip);
    player->present();
    check("player", player.get());
    PlaySettingPanel *panel = PlaySettingPanel::of(player.get());

    // checkOpened may return null or some other window, so the type is tested before use.
    // Rejecting closes the dialog with no file accepted.
    QWidget *mp4 = checkOpened("player-mp4-dialog", [&] { panel->exportMP4Action(); });
    if (auto *dialog = qobject_cast<QFileDialog *>(mp4))
        dialog->reject();
    QWidget *gif = checkOpened("player-gif-dialog", [&] { panel->exportGIFAction(); });
    if (auto *dialog = qobject_cast<QFileDialog *>(gif))
        dialog->reject();

    ExportProgressPanel *progress = ExportProgressPanel::panel();
    progress->setTitleString(QStringLiteral("Export to MP4"));
    progress->setProgress(0.4f);
    progress->beginSheetModalForWindow(player.get());
    // The sheet belongs to the player, so the player is the window that is checked here, with the
    // progress panel up.
    check("player-progress-sheet", player.get());
    progress->endSheet();
    // The panel was obtained as a plain pointer and is deleted here, after endSheet has detached
    // it from the player.
    delete progress;

    QWidget *box = checkOpened("player-export-failed", [&] {
        auto *failed = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export failed"),
                                       QStringLiteral("The disk is full."), QMessageBox::Ok, player.get());
        failed->setAttribute(Qt::WA_DeleteOnClose);
        // open shows the box and returns at once, so checkOpened can go on to look for it; exec
        // would wait for an answer that nobody gives. With WA_DeleteOnClose the box frees itself,
        // so it must not be touched after the close below.
        failed->open();
    });
    if (box)
        box->close();

    // The prompt is given an empty completion, since only its looks are under test; it is then
    // dismissed through its own "no" action.
    QWidget *prompt = checkOpened("player-prompt", [&] { player->showPromitComplention([] {}); });
    if (auto *p = qobject_cast<PromptAlertWindow *>(prompt))
        p->noPromptAction();
    player->close();
}

// The camera window on the software test camera: its picture and bar, its settings menu, and the notice
// it shows for a camera that cannot be opened.
TEST_F(Look, CameraWindowItsMenuAndItsNotice)
{
    // The first round opens the camera without an error and shows the picture. The second installs
    // a camera that reports kCaptureDeviceDenied, which leads to the notice instead.
    for (const bool opens : {true, false}) {
        TestCaptureDevice::Options options;
        options.openError = opens ? 0 : kCaptureDeviceDenied;
        auto device = TestCaptureDevice::install(options);
        DeviceLists lists = DeviceLists::machine(DeviceWindowKind::Camera, DeviceRegistry::shared());
        const QString id = options.uniqueID;
        // The machine's own list is replaced so that a real camera cannot get into the picture.
        // The registry is asked anew at each call, so the test camera is listed only while it is
        // connected.
        lists.allVideoDevices = [id] {
            std::vector<CaptureDevice> out;
            if (auto d = DeviceRegistry::shared().device(id); d && d->connected)
                out.push_back(*d);
            return out;
        };
        // The lambda holds its own copy of lists, made here after allVideoDevices was replaced.
        // Swapping the two assignments would make the default camera come from the machine's real
        // list.
        lists.defaultVideoDevice = [lists]() -> std::optional<CaptureDevice> {
            const auto all = lists.allVideoDevices();
            return all.empty() ? std::nullopt : std::optional<CaptureDevice>(all.front());
        };
        const QString folder = s_dir->filePath(QStringLiteral("camera"));
        CameraRecorderWindow *window = CameraRecorderWindow::window(AppContext::program(), lists, [folder] { return makeDeviceCaptureEngine(folder); });
        window->start();
        ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }, 10));
        // The window is visible before the camera has delivered anything, so the event loop gets a
        // second for the picture or the notice to arrive.
        test::spin(1.0);
        check(opens ? "camera" : "camera-notice", window);
        if (opens) {
            window->settingAction();
            ASSERT_TRUE(window->settingMenu() && test::waitUntil([&] { return window->settingMenu()->isVisible(); }, 5));
            check("camera-settings-menu", window->settingMenu());
            window->settingAction();
        }
        // The order matters: the window is closed and deleted before its camera is uninstalled,
        // and the next round then installs a fresh camera under the same identity.
        window->close();
        delete window;
        device->uninstall();
    }
}

TEST_F(Look, AlertsAndBubbles)
{
    MainWindow *window = s_delegate->window;
    window->show();
    // A bubble goes away when the program loses the focus: it is shown over the active main window. (With
    // no window manager the focus moves only on request, so it is asked for until it came.)
    ASSERT_TRUE(test::waitUntil([&] {
        window->activateWindow();
        return window->isActiveWindow();
    }, 10));
    AlertWindow *bubble = AlertWindow::window();
    bubble->setAlertString(QStringLiteral("iOS device is not detected, please\ncheck the WiFi/USB connection."));
    bubble->showForView(s_delegate->viewController);
    check("bubble", bubble);
    bubble->hidden();

    // A plain window stands in as the background for the two views shown inside a parent. The host
    // is what gets checked, so the views are measured against what lies behind them.
    QWidget host;
    host.setWindowTitle(QStringLiteral("host"));
    host.resize(640, 420);
    host.show();
    ErrorAlertView *failure = ErrorAlertView::view();
    failure->setAlertTitle(QStringLiteral("The recording stopped: the camera was unplugged."));
    failure->setFileURL(s_clip);
    failure->showInView(&host);
    check("failure-overlay", &host);
    failure->hidden();

    TimerView *countdown = TimerView::view();
    countdown->setSeconds(3);
    countdown->setAlertString(QStringLiteral("Get Ready to Record..."));
    // The rectangle covers the whole 640 by 420 host, so the countdown is laid over its full area.
    countdown->showInView(&host, QRectF(0, 0, 640, 420));
    check("countdown", &host);
    countdown->deleteLater();

    MenuAlertWindow *tip = MenuAlertWindow::window();
    // The stored value is removed first, so that one left by an earlier run has no say in whether
    // the tip is shown.
    UserDefaults::standard().remove(QStringLiteral("ShowMenuAlert"));
    tip->showForMenu(AppContext::program().statusItem().mainItemFrame());
    // Whether the tip appears is left open: its looks are checked when it does, and its absence is
    // not a failure here.
    if (tip->isVisible())
        check("tray-tip", tip);
    tip->hidden();
}

} // namespace
