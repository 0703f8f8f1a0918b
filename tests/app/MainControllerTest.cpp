// The main controller with test recording windows and a test player: the mask applied to the window,
// the status requests, the launchers and their refusals, a screen recording's whole road through a real
// join, Open Recent, the close button and finishing everything before a quit.
#include "services/contracts/AppContext.h"
#include "services/contracts/RecordKind.h"
#include "services/devices/ConnectedSenders.h"
#include "services/status/OTStatusBar.h"
#include "app/AppDelegate.h"
#include "app/DeviceSources.h"
#include "app/MainWindow.h"
#include "app/RecentRecordings.h"
#include "app/SRMenuView.h"
#include "app/ViewController.h"
#include "app/WindowFactories.h"
#include "engine/GeneralSettings.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/NotificationCenter.h"
#include "ui/menus/BasePopView.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "TestWindows.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using zv::test::TestPlayer;
using zv::test::TestRecorder;

namespace {

// What the controller asks of the desktop, answered and recorded here.
struct TestPorts : ShellPorts {
    bool allowScreen = true;
    int probes = 0;
    QStringList bubbles;
    int resets = 0;
    std::function<bool(const QString &)> askToDropAnswer;
    void probeScreenAccess(std::function<void(bool)> answer) override
    {
        // The answer is given inside the call, so a launch has run to its end when the click or
        // call returns, and tests can look at the windows made without waiting. The counter also
        // grows when access is refused.
        ++probes;
        answer(allowScreen);
    }
    void showBubble(const QString &text, QWidget *) override { bubbles << text; }
    // Hiding empties the whole list, so bubbles holds what was shown since the last hide, and
    // bubbleShown is simply whether anything is in it.
    void hideBubble() override { bubbles.clear(); }
    bool bubbleShown() const override { return !bubbles.isEmpty(); }
    void resetAudioConfig() override { ++resets; }
    void revealInFileManager(const QString &) override {}
    void showMessage(const QString &) override {}
    // Without an answer function the question is answered with no, so nothing is dropped unless a
    // test asks for it.
    bool askToDrop(const QString &question) override { return askToDropAnswer && askToDropAnswer(question); }
    void hideSchedulingWindow() override {}
    QString modelName() const override { return {}; }
    void postUsageEvent(const QString &, const QVariantMap &) override {}
};

// The sound-only recording without a sound server: its start and end only set and clear bit 8.
struct TestSoundRecording : SoundOnlyRecording {
    // Neither pointer is owned. Shell sets both before handing the object to the controller, and
    // start uses them unchecked.
    ViewController *vc = nullptr;
    int *starts = nullptr;
    void start() override
    {
        ++*starts;
        // The bit is added to the current mask, and stop removes only that bit, so other
        // recordings running at the same time keep theirs.
        vc->setRecodeType(vc->recodeType() | kRecordKindSoundOnly);
    }
    void stop() override { vc->setRecodeType(vc->recodeType() & ~kRecordKindSoundOnly); }
};

// The program's main window and controller with every window kind present as a test window.
struct Shell {
    // Declared first, the delegate is destroyed last, after the lists of test windows and players
    // below have let go of their entries.
    AppDelegate delegate{AppContext::program()};
    ViewController *vc = nullptr;
    TestPorts *ports = nullptr;
    std::vector<std::shared_ptr<TestRecorder>> made; // every window the launchers asked for, in order
    std::vector<std::shared_ptr<TestPlayer>> players;
    int soundStarts = 0;
    QList<RecordDevice> senders;

    Shell()
    {
        // Each call makes one factory, and all four kinds append to the same list. The index in
        // made is therefore the order of launches across kinds, e.g. a screen window at 0 and a
        // camera window at 1.
        auto factory = [this] {
            return [this]() -> std::shared_ptr<Recorder> {
                made.push_back(std::make_shared<TestRecorder>());
                // The list keeps a share of each window, so a test can still read its calls after
                // the controller has closed it and let it go.
                return made.back();
            };
        };
        auto &f = WindowFactories::shared();
        f.screenRecorderWindow = factory();
        f.cameraRecorderWindow = factory();
        f.deviceRecorderWindow = factory();
        f.airDeviceRecorderWindow = factory();
        f.playWindowWithFile = [this](const QString &file) -> std::shared_ptr<Player> {
            players.push_back(std::make_shared<TestPlayer>());
            players.back()->file = file;
            return players.back();
        };
        auto &d = DeviceSources::shared();
        d.cameraCount = [] { return 1; };
        // The list is read at each call and not copied, so a test changes what the controller sees
        // by assigning senders.
        d.airSenders = [this] { return senders; };
        // The factories and sources are in place before the interface is loaded, so the controller
        // meets only test windows and the one camera reported above.
        delegate.loadMainInterface();
        vc = delegate.viewController;
        auto testPorts = std::make_unique<TestPorts>();
        // The plain pointer is taken before the move, since the controller owns the ports from
        // then on. It is valid as long as the controller keeps them.
        ports = testPorts.get();
        vc->setPorts(std::move(testPorts));
        auto sound = std::make_unique<TestSoundRecording>();
        sound->vc = vc;
        sound->starts = &soundStarts;
        vc->setSoundRecording(std::move(sound));
        vc->setRecodeType(0); // with the ports in place
        delegate.window->show();
    }
    ~Shell()
    {
        // The stored lambdas hold this Shell's address in tables that outlive it. They are emptied
        // before the members are destroyed, so no later launch can reach a dead Shell.
        WindowFactories::shared() = {};
        DeviceSources::shared() = {};
        // The recent list is not part of this object. Emptying it gives the next test a clean
        // start; the Open Recent test relies on this when it expects a disabled item at first.
        setRecentList({});
    }
};

} // namespace

TEST(MainController, TheMaskReachesTheWindowMenuAndSleepAssertion)
{
    Shell shell;
    ViewController &vc = *shell.vc;
    // Each bit is tried alone, and 5 combines the screen and device bits to show that they act
    // independently.
    for (int mask : {0, 1, 2, 4, 8, 5}) {
        SCOPED_TRACE(mask);
        // The count so far is kept because the constructor already set the mask to 0 and so caused
        // a reset of its own.
        const int resetsBefore = shell.ports->resets;
        vc.setRecodeType(mask);
        EXPECT_EQ(vc.view().screenRecodBtn->isEnabled(), !(mask & 1));
        EXPECT_EQ(vc.nSRMenuItem()->isEnabled(), !(mask & 1));
        EXPECT_EQ(vc.view().cameraRecodBtn->isEnabled(), !(mask & 2));
        EXPECT_EQ(vc.nCRMenuItem()->isEnabled(), !(mask & 2));
        EXPECT_EQ(vc.view().iOSRecordBtn->isEnabled(), !(mask & 4));
        EXPECT_EQ(vc.nARMenuItem()->isEnabled(), !(mask & 8));
        EXPECT_FALSE(vc.nIOSRMenuItem()->isEnabled()); // no cabled device and no sender
        EXPECT_DOUBLE_EQ(MainView::cardAlpha(vc.view().screenRecodCV), mask & 1 ? 0.6 : 1.0);
        EXPECT_DOUBLE_EQ(MainView::cardAlpha(vc.view().iOSRecodCV), mask & 4 ? 0.6 : 1.0);
        // Only bits 1 and 4 keep the system awake: mask 2 and mask 8 give false, while 1, 4 and 5
        // give true.
        EXPECT_EQ(AppContext::program().settings.disableSystemSleep(), bool(mask & 5));
        // The sound setup is reset once each time the mask is set to 0, even when it was 0 before,
        // as in the first round here.
        EXPECT_EQ(shell.ports->resets - resetsBefore, mask == 0 ? 1 : 0);
    }
    vc.setRecodeType(0);
    EXPECT_FALSE(AppContext::program().settings.disableSystemSleep());
}

TEST(MainController, DevicesPluggedInAndOutReachTheCardsAndTheIOSLists)
{
    Shell shell;
    ViewController &vc = *shell.vc;
    int cameras = 0;
    QList<RecordDevice> cables;
    // The sources set by Shell are replaced with ones that read these locals, so a step only has
    // to assign them to plug something in or out.
    DeviceSources::shared().cameraCount = [&] { return cameras; };
    DeviceSources::shared().cableDevices = [&] { return cables; };
    QList<RecordDevice> listed;
    // The cable list is read at the moment of the signal, which shows that listeners already find
    // the new devices when they are told.
    QObject::connect(&vc, &ViewController::deviceListsRefreshed, [&] { listed = DeviceSources::shared().cables(); });
    const RecordDevice phone{RecordDevice::Type::Capture, "phone-1", "Phone"};
    const struct {
        const char *what;
        int cameras;
        QList<RecordDevice> cables;
        bool cameraButton, iOSItem;
        QStringList rows;
    } steps[] = {
        {"nothing", 0, {}, false, false, {}},
        {"a camera plugged in", 1, {}, true, false, {}},
        {"a phone on a cable", 1, {phone}, true, true, {"Phone"}},
        {"both gone", 0, {}, false, false, {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        cameras = step.cameras;
        cables = step.cables;
        // The same notification is posted for plugging in and for pulling out. It carries no
        // device: the controller has to ask the sources again, and the last step checks that it
        // also notices a loss.
        NotificationCenter::defaultCenter().post(kCaptureDeviceWasConnectedNotification);
        ASSERT_TRUE(zv::test::waitUntil([&] { return vc.view().cameraRecodBtn->isEnabled() == step.cameraButton; }, 2));
        // The wait above watches only the camera button. Between "a camera plugged in" and "a
        // phone on a cable" that button does not change, so the wait ends at once, and this pause
        // is what lets the lists catch up.
        zv::test::spin(0.05);
        EXPECT_EQ(vc.nCRMenuItem()->isEnabled(), step.cameraButton);
        EXPECT_EQ(vc.nIOSRMenuItem()->isEnabled(), step.iOSItem);
        EXPECT_EQ(vc.view().iOSDeviceBtn->items(), step.rows);
        EXPECT_EQ(listed, step.cables);
        QStringList entries;
        for (QAction *a : vc.nIOSRMenuItem()->menu()->actions())
            entries << a->text();
        EXPECT_EQ(entries.size(), step.cables.size());
    }
    // A phone chosen on the card starts the cabled-device window on it.
    cables = {phone};
    NotificationCenter::defaultCenter().post(kCaptureDeviceWasConnectedNotification);
    // The card has to have taken the phone as its choice first, because iOSRecod is called without
    // a device and starts the one held by the launcher.
    ASSERT_TRUE(zv::test::waitUntil([&] { return vc.launcher().iOSDevice == phone; }, 2));
    vc.iOSRecod();
    ASSERT_EQ(shell.made.size(), 1u);
    EXPECT_EQ(shell.made[0]->calls, QStringList{"startWithDevice"});
    EXPECT_EQ(shell.made[0]->startedWith, phone);
}

TEST(MainController, TheReceiversReportsRefreshTheDeviceLists)
{
    // A receiver that only reports its list of clients. It is declared before the Shell and so
    // outlives it, and it is installed first so that the controller can register as its delegate
    // while loading.
    struct Receiver final : ConnectedSenders {
        QList<RecordDevice> open;
        QList<RecordDevice> connectClients() const override { return open; }
    } receiver;
    ConnectedSenders::install(&receiver);
    Shell shell;
    EXPECT_EQ(ConnectedSenders::delegate(), shell.vc);
    const RecordDevice pad{RecordDevice::Type::Air, "sender-7", "Ana's iPad"};
    auto iOSEntries = [] {
        QStringList out;
        for (QAction *entry : AppContext::program().statusItem().irMenuItem->menu()->actions())
            out << entry->text();
        return out;
    };
    // Both lists are changed before the report is made, because the menus are rebuilt from them
    // during that call. The checks follow without any wait.
    receiver.open = shell.senders = {pad};
    ConnectedSenders::reportConnected(pad);
    EXPECT_TRUE(shell.vc->nIOSRMenuItem()->isEnabled());
    EXPECT_EQ(iOSEntries(), QStringList({"[WiFi]Ana's iPad"}));
    receiver.open = shell.senders = {};
    ConnectedSenders::reportDisconnected(pad, std::nullopt);
    EXPECT_FALSE(shell.vc->nIOSRMenuItem()->isEnabled());
    EXPECT_TRUE(iOSEntries().isEmpty());
    // The receiver is a local object, so its pointer is withdrawn before it goes out of scope.
    ConnectedSenders::install(nullptr);
}

TEST(MainController, StatusRequestsRunLaterAndSeeTheMaskAsItIsThen)
{
    Shell shell;
    ViewController &vc = *shell.vc;
    // The returned function only queues a request. The mask is looked at when the request is
    // carried out, which is what lets the second of two quick requests be refused.
    auto hander = vc.statusHander();

    // Two start requests in a row: carried out later, one screen window only.
    hander(kRecordKindScreen, kStatusActionStart, {});
    hander(kRecordKindScreen, kStatusActionStart, {});
    EXPECT_TRUE(shell.made.empty()); // nothing at once
    ASSERT_TRUE(zv::test::waitUntil([&] { return !shell.made.empty(); }));
    // A second window would come from the second queued request, so the loop turns a little longer
    // before the windows are counted.
    zv::test::spin(0.1);
    ASSERT_EQ(shell.made.size(), 1u);
    EXPECT_EQ(shell.made[0]->calls, QStringList{"start"});
    EXPECT_EQ(vc.recodeType(), kRecordKindScreen);
    EXPECT_TRUE(MainWindow::shared()->isMiniaturized());

    hander(kRecordKindScreen, kStatusActionPause, {});
    // No camera recording is running, so this request must leave no trace: the screen window's
    // calls go straight from pauseAction to finishWithComplention.
    hander(kRecordKindCamera, kStatusActionPause, {}); // only the screen recording pauses
    hander(kRecordKindScreen, kStatusActionStop, {});
    ASSERT_TRUE(zv::test::waitUntil([&] { return shell.made[0]->calls.size() >= 3; }));
    // Only the first three calls are compared, since "close" may already have been added by the
    // time the wait ends.
    EXPECT_EQ(shell.made[0]->calls.mid(0, 3), (QStringList{"start", "pauseAction", "finishWithComplention"}));
    // The idle window handed back three empties: it goes away and its bit is cleared.
    EXPECT_TRUE(zv::test::waitUntil([&] { return shell.made[0]->calls.contains("close"); }));
    EXPECT_EQ(vc.recodeType(), 0);

    // Two sound-only start requests within a second start one recording: the second never stops it.
    hander(kRecordKindSoundOnly, kStatusActionStart, {});
    hander(kRecordKindSoundOnly, kStatusActionStart, {});
    // A request for sound only also brings the audio tab forward, and the tab row has to follow
    // the controller's choice.
    EXPECT_TRUE(zv::test::waitUntil([&] { return vc.selectType() == 1; }));
    EXPECT_EQ(vc.view().menuView->indexOfSelected(), 1u);
    EXPECT_TRUE(zv::test::waitUntil([&] { return shell.soundStarts > 0; }, 5));
    // Gives the second start request time to do harm. Had it been treated as a toggle or a second
    // start, the bit would be gone or the count would be 2.
    zv::test::spin(0.3);
    EXPECT_EQ(shell.soundStarts, 1);
    EXPECT_EQ(vc.recodeType(), kRecordKindSoundOnly);
    hander(kRecordKindSoundOnly, kStatusActionStop, {});
    EXPECT_TRUE(zv::test::waitUntil([&] { return vc.recodeType() == 0; }));
}

// Without the addresses of the outside services (the default) their items are off, "Check for Updates"
// among them: an item that would do nothing is not offered.
TEST(MainController, ItemsOfOutsideServicesAreOffWithoutAnAddress)
{
    Shell shell;
    // The titles of all disabled entries one level below the bar are gathered, with separators
    // left out because they cannot be chosen.
    QStringList off;
    for (QAction *top : shell.delegate.menu->actions())
        if (top->menu())
            for (QAction *item : top->menu()->actions())
                if (!item->isSeparator() && !item->isEnabled())
                    off << item->text();
    for (const char *item : {"Check for Updates", "More Products", "FAQ", "Report a Bug", "Propose a New Feature",
                             "General Questions"})
        EXPECT_TRUE(off.contains(QString::fromLatin1(item))) << item;
    // The counter-check: a menu with everything disabled would satisfy the loop above as well.
    EXPECT_FALSE(off.contains("Quit Zorvane"));
}

TEST(MainController, MainMenuPauseAndStopFollowTheScreenRecording)
{
    Shell shell;
    ViewController &vc = *shell.vc;
    AppDelegate &d = shell.delegate;
    OTStatusBar &bar = AppContext::program().statusItem();
    EXPECT_FALSE(d.pauseMenuItem->isVisible());

    vc.statusHander()(kRecordKindScreen, kStatusActionStart, {});
    ASSERT_TRUE(zv::test::waitUntil([&] { return !shell.made.empty(); }));
    // The screen window's switch to recording: controls off, recording on, then controls on.
    bar.setEnabled(false);
    bar.setScreenRecording(true);
    for (QAction *item : {d.pauseSeplineItem, d.pauseMenuItem, d.stopMenuItem})
        EXPECT_TRUE(item->isVisible());
    EXPECT_FALSE(d.pauseMenuItem->isEnabled());
    bar.setEnabled(true);
    EXPECT_TRUE(d.pauseMenuItem->isEnabled() && d.stopMenuItem->isEnabled());
    bar.setScreenPausing(true);
    EXPECT_EQ(d.pauseMenuItem->text(), "Resume Screen Recording");
    bar.setScreenPausing(false);

    // Triggering the entry goes through the same queued requests as the tray, so the call reaches
    // the window only later and has to be waited for.
    d.pauseMenuItem->trigger();
    ASSERT_TRUE(zv::test::waitUntil([&] { return shell.made[0]->calls.contains("pauseAction"); }));
    d.stopMenuItem->trigger();
    ASSERT_TRUE(zv::test::waitUntil([&] { return shell.made[0]->calls.contains("finishWithComplention"); }));
    // The test window has nothing recorded and hands back an empty result. That clears the screen
    // bit, and the three entries disappear with it.
    EXPECT_TRUE(zv::test::waitUntil([&] { return vc.recodeType() == 0; }));
    for (QAction *item : {d.pauseSeplineItem, d.pauseMenuItem, d.stopMenuItem})
        EXPECT_FALSE(item->isVisible());
}

TEST(MainController, LaunchRefusals)
{
    Shell shell;
    ViewController &vc = *shell.vc;

    // Screen capture refused: a bubble saying what the screen needs (an X11 session), no window, the mask
    // untouched; a second click only takes the bubble away.
    shell.ports->allowScreen = false;
    vc.view().screenRecodBtn->click();
    ASSERT_EQ(shell.ports->bubbles.size(), 1);
    EXPECT_TRUE(shell.ports->bubbles[0].contains("X11 session"));
    EXPECT_TRUE(shell.made.empty());
    EXPECT_EQ(vc.recodeType(), 0);
    // Access is still refused, but because a bubble is showing the call only hides it; a fresh
    // bubble would leave the list with one entry.
    vc.screenRecord();
    EXPECT_TRUE(shell.ports->bubbles.isEmpty());

    // A second screen recording while one runs is refused without a window.
    shell.ports->allowScreen = true;
    vc.screenRecord();
    ASSERT_EQ(shell.made.size(), 1u);
    vc.screenRecord();
    EXPECT_EQ(shell.made.size(), 1u);
    // Every attempt asked for access: the refused click, the call that hid the bubble, the
    // successful start and the refused second start. The check for a running recording therefore
    // comes after the probe.
    EXPECT_EQ(shell.ports->probes, 4);
    vc.cameraRecod(); // another kind may run beside it
    EXPECT_EQ(shell.made.size(), 2u);
    EXPECT_EQ(vc.recodeType(), kRecordKindScreen | kRecordKindCamera);

    // A device entry whose sender has gone since the menu was built starts nothing.
    const RecordDevice pad{RecordDevice::Type::Air, QStringLiteral("air-7"), QStringLiteral("Pad")};
    // The entry carries the device as its data, as one left over from an older menu would, while
    // senders is empty.
    QAction stale;
    stale.setData(QVariant::fromValue(pad));
    vc.m_iOSRecord(&stale);
    EXPECT_EQ(shell.made.size(), 2u);
    ASSERT_EQ(shell.ports->bubbles.size(), 1);
    EXPECT_TRUE(shell.ports->bubbles[0].contains("not detected"));
    EXPECT_EQ(vc.recodeType() & kRecordKindIOSDevice, 0);

    // With the sender present, its own entry starts its window on it.
    shell.ports->bubbles.clear();
    // The wanted sender is second in the list, so starting air-7 shows that the entry's own data
    // decides and not the first sender present.
    shell.senders = {RecordDevice{RecordDevice::Type::Air, QStringLiteral("air-1"), QStringLiteral("Phone")}, pad};
    vc.m_iOSRecord(&stale);
    ASSERT_EQ(shell.made.size(), 3u);
    EXPECT_EQ(shell.made[2]->calls, QStringList{"startWithDevice"});
    EXPECT_EQ(shell.made[2]->startedWith.identity, QStringLiteral("air-7"));
    EXPECT_TRUE(vc.recodeType() & kRecordKindIOSDevice);
}

TEST(MainController, AScreenRecordingIsJoinedNamedListedAndOpened)
{
    Shell shell;
    ViewController &vc = *shell.vc;
    QTemporaryDir dir;
    const QString video = dir.filePath("raw-1.mp4");
    const QString sound = dir.filePath("raw-1.m4a");
    // Picture and sound are two separate files, as a screen recording leaves them. Each is real
    // media, because the join really decodes and writes it.
    zv::test::ClipParams clip;
    clip.frames = 30;
    ASSERT_FALSE(zv::test::makeClip(video, clip).has_value());
    ASSERT_FALSE(zv::test::makeTone(sound, 1.0, 440).has_value());

    vc.screenRecord();
    ASSERT_EQ(shell.made.size(), 1u);
    auto window = shell.made[0];
    // The rate is set before the result is handed over, because the controller passes it on to the
    // player, where it is compared below.
    window->framesPerSecond = 30.f;
    // The test plays the window's part and calls the completion itself, with both files and no
    // error.
    window->complention(video, sound, std::nullopt);
    EXPECT_TRUE(vc.progressPanel() != nullptr); // the join runs behind the progress panel
    // Up to 60 seconds are allowed because a real join is running. The player is made only once
    // the final file exists, so its arrival marks the end of the road.
    ASSERT_TRUE(zv::test::waitUntil([&] { return !shell.players.empty(); }, 60));

    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(",").toStdString(); // raw files and the join's output are gone
    EXPECT_TRUE(QRegularExpression("^\\d{17}\\.mp4$").match(files[0]).hasMatch()) << files[0].toStdString();
    const QString final = dir.filePath(files[0]);
    // One file with the picture and the sound.
    EXPECT_EQ(zv::test::decodeFrameIndices(final).size(), 30u);
    const auto decoded = zv::test::decodeSound(final);
    // The tone lasted 1.0 second at 440 Hz. Encoding may trim the ends and blur the pitch a
    // little, hence 0.9 seconds and a margin of 25 Hz.
    EXPECT_GT(decoded.seconds(), 0.9);
    EXPECT_NEAR(decoded.pitch(), 440, 25);

    // New recordings go to the end of the list, while the menu shows it reversed, so the same file
    // is last here and first there.
    EXPECT_EQ(recentList().last(), final);
    QMenu *recent = shell.delegate.openRecentMenuItem->menu();
    ASSERT_TRUE(recent);
    EXPECT_TRUE(shell.delegate.openRecentMenuItem->isEnabled());
    EXPECT_EQ(recent->actions().first()->text(), files[0]);
    EXPECT_EQ(shell.players[0]->file, final);
    // The sound is inside the joined file, so the player gets no separate sound path.
    EXPECT_TRUE(shell.players[0]->audio.isEmpty());
    EXPECT_FLOAT_EQ(shell.players[0]->fps, 30.f);
    EXPECT_TRUE(shell.players[0]->presented);
    EXPECT_EQ(vc.recodeType(), 0);
    EXPECT_TRUE(zv::test::waitUntil([&] { return window->calls.contains("close"); }));
    EXPECT_TRUE(zv::test::waitUntil([&] { return vc.progressPanel() == nullptr; }));

    // Closing the player brings the main window back.
    shell.players[0]->closed();
    EXPECT_TRUE(zv::test::waitUntil([&] { return !MainWindow::shared()->isMiniaturized(); }));
}

TEST(MainController, OpenRecentListsNewestFirstAndOpensTheChosenFile)
{
    Shell shell;
    ViewController &vc = *shell.vc;
    QAction *item = shell.delegate.openRecentMenuItem;
    EXPECT_FALSE(item->isEnabled());
    // With an empty list there is no submenu at all, not an empty one.
    EXPECT_EQ(item->menu(), nullptr);

    QTemporaryDir a, b;
    // Both files are called clip.mp4 but lie in different folders, so titles alone cannot tell
    // them apart.
    const QString older = a.filePath("clip.mp4"), newer = b.filePath("clip.mp4");
    // Empty files are enough, since only their existence matters here. A sound file is placed
    // beside the newer clip only, and gone.m4a is never created.
    for (const QString &p : {older, newer, b.filePath("clip.wav")}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The list is given oldest first and the menu turns it round: gone.m4a gets index 0, the newer
    // clip 1, the older clip 2, then the separator and "Clear Menu".
    setRecentList({older, newer, a.filePath("gone.m4a")});
    vc.updateOpenRecentMenuItemStatus();
    ASSERT_TRUE(item->menu());
    QStringList titles;
    for (QAction *a : item->menu()->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(titles, (QStringList{"gone.m4a", "clip.mp4", "clip.mp4", "-", "Clear Menu"}));

    // The older of two same-named recordings opens its own file.
    item->menu()->actions()[2]->trigger();
    ASSERT_EQ(shell.players.size(), 1u);
    EXPECT_EQ(shell.players[0]->file, older);
    // There is no clip.wav in the older clip's folder, so it opens without a separate sound; the
    // newer one below finds its neighbour and gets that path.
    EXPECT_TRUE(shell.players[0]->audio.isEmpty());
    EXPECT_TRUE(zv::test::waitUntil([&] { return shell.players[0]->autoPlays == 1; }));
    item->menu()->actions()[1]->trigger();
    ASSERT_EQ(shell.players.size(), 2u);
    EXPECT_EQ(shell.players[1]->file, newer);
    EXPECT_EQ(shell.players[1]->audio, b.filePath("clip.wav"));

    // A missing file asks; "YES" drops it.
    QString asked;
    shell.ports->askToDropAnswer = [&](const QString &q) {
        asked = q;
        return true;
    };
    // The menu is fetched from the item again each time and not kept in a variable, because a
    // change of the list may replace it.
    item->menu()->actions()[0]->trigger();
    ASSERT_TRUE(zv::test::waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringLiteral("Audio file lost, delete this file?"));
    // Only the missing entry is dropped; the other two stay in their order.
    EXPECT_EQ(recentList(), (QStringList{older, newer}));

    item->menu()->actions().last()->trigger(); // "Clear Menu"
    EXPECT_TRUE(recentList().isEmpty());
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(item->menu(), nullptr);
}

TEST(MainController, TheCloseButtonHidesTheWindowOnlyWhileNothingRecords)
{
    Shell shell;
    MainWindow *window = shell.delegate.window;
    shell.vc->setRecodeType(kRecordKindCamera);
    // close returns false because the window declines to be closed while the camera bit is set.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    shell.vc->setRecodeType(0);
    std::vector<bool> reported;
    QObject::connect(window, &MainWindow::mainWindowHideChanged, [&](bool hidden) { reported.push_back(hidden); });
    // The result is false here as well: the window hides itself instead of being closed, so the
    // program keeps running. The listener was connected after the first attempt, so it sees just
    // this one change.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(reported, std::vector<bool>{true});
    window->windowHander(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMiniaturized());
    // Bringing the window back is reported too, with false as the latest value.
    EXPECT_FALSE(reported.back());
}

TEST(MainController, EveryRunningRecordingIsFinishedBeforeAQuit)
{
    Shell shell;
    ViewController &vc = *shell.vc;
    QTemporaryDir dir;
    vc.screenRecord();
    vc.cameraRecod();
    vc.startSoundRecording();
    // The sound-only recording has no window, so three recordings give only two entries in made.
    ASSERT_EQ(shell.made.size(), 2u);
    auto camera = shell.made[1];
    camera->recording = true; // its result comes a little later, as a real window's does
    bool done = false;
    // The completion has to wait for all three. The screen window hands back its empty result by
    // itself, while the camera stays outstanding until the test calls its completion.
    vc.finishAllRecordings([&] { done = true; });
    EXPECT_TRUE(shell.made[0]->calls.contains("finishWithComplention"));
    EXPECT_TRUE(camera->calls.contains("finishWithComplention"));
    zv::test::spin(0.2);
    EXPECT_FALSE(done); // the camera has not handed back its file yet
    const QString raw = dir.filePath("cam.mp4");
    {
        // The inner block closes the file before the controller is told about it, so the content
        // is flushed and no handle is open when it is moved.
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("frames");
    }
    // The camera gives one file and no separate sound, so there is nothing to join and the file
    // only has to be renamed.
    camera->complention(raw, {}, std::nullopt);
    EXPECT_TRUE(zv::test::waitUntil([&] { return done; }));
    EXPECT_EQ(vc.recodeType(), 0);
    EXPECT_FALSE(QFileInfo::exists(raw)); // moved to its final name and listed
    // The final name is in the folder of the raw file; only the name changes.
    EXPECT_EQ(QFileInfo(recentList().last()).dir(), QDir(dir.path()));
}
