// The status menu as the tray shows it: every item's title, enable and check state for the running
// recordings and the device lists; the running-time items; the requests each entry sends.
#include "StatusTestSupport.h"

#include "services/contracts/RecordKind.h"
#include "services/status/RecordTimeText.h"
#include "services/status/StatusControlWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// One line per entry: the title, "off" when disabled, "✓" when checked; "---" for a separator;
// submenu entries indented under their item.
QStringList rows(QMenu *menu, const QString &indent = {})
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            out << indent + "---";
            continue;
        }
        QString row = indent + a->text();
        if (!a->isEnabled())
            row += " off";
        if (a->isChecked())
            row += " ✓";
        out << row;
        if (a->menu())
            out << rows(a->menu(), indent + "  ");
    }
    return out;
}

using StatusMenu = StatusItemTest;

struct MenuCase {
    const char *name;
    int mask;
    bool screenRecording;
    QList<RecordDevice> cables, senders;
    bool mainWindowShown;
    QStringList expected; // the tray's menu
};

} // namespace

TEST_F(StatusMenu, ItemsEnablesAndChecksForEachMaskAndDeviceList)
{
    const QStringList launchers = {"Record Screen", "Record by Camera", "Record by iOS Devices", "Record Audio"};
    const MenuCase cases[] = {
        {"idle, no devices", 0, false, {}, {}, false,
         {"Record Screen", "Record by Camera", "Record by iOS Devices off", "Record Audio", "---",
          "Open Veltrin Zorvane", "Quit Zorvane"}},
        {"idle, a cable device and a sender, main window shown", 0, false, {cable("iPhone")}, {sender("iPad")}, true,
         {"Record Screen", "Record by Camera", "Record by iOS Devices", "  [USB]iPhone", "  [WiFi]iPad", "Record Audio",
          "---", "Hide Main Window ✓", "Quit Zorvane"}},
        {"camera running", 2, false, {}, {sender("")}, false,
         {"Camera Recording(00:00:00)", "---", "Record Screen", "Record by Camera off", "Record by iOS Devices",
          "  [WiFi]", "Record Audio", "---", "Show Main Window", "Quit Zorvane off"}},
        {"camera and sound", 10, false, {}, {}, false,
         {"Camera Recording(00:00:00)", "Audio Recording(00:00:00)", "---", "Record Screen", "Record by Camera off",
          "Record by iOS Devices off", "Record Audio off", "---", "Show Main Window", "Quit Zorvane off"}},
        {"a sender recording", 4, false, {}, {sender("iPad")}, false,
         {"iOS Devices Recording(00:00:00)", "---", "Record Screen", "Record by Camera",
          "Record by iOS Devices off", "  [WiFi]iPad", "Record Audio", "---", "Show Main Window", "Quit Zorvane off"}},
        {"screen window still choosing its region", 1, false, {}, {}, false,
         {"Record Screen off", "Record by Camera", "Record by iOS Devices off", "Record Audio", "---",
          "Show Main Window", "Quit Zorvane off"}},
        {"screen recording: the controls", 1, true, {}, {}, false,
         {"00:00:00 off", "Pause Screen Recording", "Stop Recording"}},
        {"everything at once", 15, true, {cable("iPhone")}, {}, false,
         {"00:00:00 off", "Pause Screen Recording", "Stop Recording"}},
    };
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        OTStatusBar fresh(settings, &receiver);
        receiver.open = c.senders;
        fresh.setIOSDevices(c.cables);
        fresh.setScreenRecording(c.screenRecording); // as the screen window would: before or after the mask
        fresh.setRecordtype(c.mask);
        fresh.setScreenRecording(c.screenRecording);
        if (c.name != std::string("idle, no devices"))
            fresh.setMainWindowHide(!c.mainWindowShown);
        EXPECT_EQ(rows(fresh.mainItem()->contextMenu()), c.expected);
        EXPECT_EQ(fresh.controlViewShown(), c.screenRecording);
        EXPECT_EQ(fresh.controlWindow()->isVisible(), c.screenRecording);
        if (c.mask == 15) {
            // Behind the controls the status menu keeps every launcher off and lists the other recordings.
            EXPECT_EQ(rows(fresh.menu()).mid(0, 8),
                      (QStringList{"Camera Recording(00:00:00)", "iOS Devices Recording(00:00:00)",
                                   "Audio Recording(00:00:00)", "---", "Record Screen off", "Record by Camera off",
                                   "Record by iOS Devices off", "  [USB]iPhone"}));
        }
    }
}

// A launcher whose window this build lacks is off whatever runs; a window that comes into the build turns
// its launcher on.
TEST_F(StatusMenu, LaunchersOfWindowsThisBuildLacksAreOff)
{
    OTStatusBar bar(settings, &receiver);
    receiver.open = {sender("iPad")};
    bar.setIOSDevices({cable("iPhone")});
    bar.setLaunchableKinds(kRecordKindScreen | kRecordKindSoundOnly);
    bar.setRecordtype(0);
    EXPECT_EQ(rows(bar.menu()).mid(0, 6), (QStringList{"Record Screen", "Record by Camera off", "Record by iOS Devices off",
                                                       "  [USB]iPhone", "  [WiFi]iPad", "Record Audio"}));
    bar.setLaunchableKinds(kRecordKindScreen | kRecordKindCamera | kRecordKindIOSDevice | kRecordKindSoundOnly);
    EXPECT_TRUE(bar.crMenuItem->isEnabled());
    EXPECT_TRUE(bar.irMenuItem->isEnabled());
}

TEST_F(StatusMenu, RunningTimeItemsComeAndGoKeepingTheirTimes)
{
    bar.setRecordtype(2);
    bar.updateRecordTime(5, kRecordKindCamera);
    bar.setRecordtype(10);
    EXPECT_EQ(rows(bar.menu()).mid(0, 3),
              (QStringList{"Camera Recording(00:00:05)", "Audio Recording(00:00:00)", "---"}));
    bar.updateRecordTime(3725, kRecordKindSoundOnly);
    bar.setRecordtype(8);
    EXPECT_EQ(rows(bar.menu()).mid(0, 3), (QStringList{"Audio Recording(01:02:05)", "---", "Record Screen"}));
    // Kinds that name no item change nothing.
    bar.updateRecordTime(7, 3);
    bar.updateRecordTime(7, 16);
    EXPECT_EQ(rows(bar.menu()).first(), "Audio Recording(01:02:05)");
    bar.setRecordtype(0);
    EXPECT_EQ(rows(bar.menu()).first(), "Record Screen");
    // A camera recording that starts again starts from zero.
    bar.setRecordtype(2);
    EXPECT_EQ(rows(bar.menu()).first(), "Camera Recording(00:00:00)");
}

TEST(RecordTime, HoursMinutesSeconds)
{
    EXPECT_EQ(recordTimeText(0), "00:00:00");
    EXPECT_EQ(recordTimeText(3725), "01:02:05");
    EXPECT_EQ(recordTimeText(360000), "100:00:00");
    EXPECT_EQ(fillRecordTime("Audio Recording(%02lu:%02lu:%02lu)", 59), "Audio Recording(00:00:59)");
}

TEST_F(StatusMenu, EachEntrySendsItsRequest)
{
    receiver.open = {sender("iPad")};
    bar.setIOSDevices({cable("A"), cable("B")});
    bar.setRecordtype(0);
    bar.srMenuItem->trigger();
    bar.crMenuItem->trigger();
    bar.arMenuItem->trigger();
    for (QAction *entry : bar.irMenuItem->menu()->actions())
        entry->trigger();
    bar.setRecordtype(14);
    bar.cameraRecordItem->trigger();
    bar.iOSRecordItem->trigger();
    bar.audioRecordItem->trigger();
    bar.controlWindow()->screenRecordPauseBtn()->click();
    bar.controlWindow()->screenRecordStartBtn()->click();
    bar.controlStopItem->trigger();
    const std::vector<Request> expected = {
        {1, 0, ""}, {2, 0, ""}, {8, 0, ""}, {4, 0, "usb-A"}, {4, 0, "usb-B"}, {4, 0, "air-iPad"},
        {2, 2, ""}, {4, 2, ""}, {8, 2, ""}, {1, 1, ""}, {1, 2, ""}, {1, 2, ""},
    };
    EXPECT_EQ(requests, expected);

    // Without a handler nothing is sent, and nothing breaks.
    bar.hander = nullptr;
    bar.srMenuItem->trigger();
    bar.stopRecordAction(nullptr);
    EXPECT_EQ(requests.size(), expected.size());
}

TEST_F(StatusMenu, AnEntryPickedAfterTheListChangedActsOnTheDeviceItShowedOrOnNothing)
{
    receiver.open = {sender("A"), sender("B")};
    bar.setIOSDevices({});
    bar.setRecordtype(0);
    const QList<QAction *> entries = bar.irMenuItem->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    // A goes away; the receiver drops it before the main controller hears of it and rebuilds the menu.
    receiver.open = {sender("B")};
    entries[1]->trigger(); // "[WiFi]B", now at position 0 of the receiver's list
    entries[0]->trigger(); // "[WiFi]A", gone
    EXPECT_EQ(requests, (std::vector<Request>{{4, 0, "air-B"}}));
    // A sender that comes back under the same name is a new connection: the old entry stays dead.
    receiver.open = {sender("B"), {RecordDevice::Type::Air, "air-A2", "A"}};
    entries[0]->trigger();
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(StatusMenu, MainWindowItemAsksForTheOppositeOfWhatItShows)
{
    std::vector<bool> asked;
    bar.windowHander = [&](bool show) { asked.push_back(show); };
    bar.setRecordtype(0);
    EXPECT_TRUE(bar.mainWindowHide()); // until the main window reports, it counts as hidden
    bar.showMainItem->trigger();
    bar.setMainWindowHide(false);
    bar.showMainItem->trigger();
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_TRUE(bar.showMainItem->isChecked()); // the click does not flip it; the window's report does
}

TEST_F(StatusMenu, RecordScreenIsOffWhileAnotherProgramIsFullScreen)
{
    bool backdrop = true;
    bar.fullScreenBackdrop = [&] { return backdrop; };
    bar.setRecordtype(0);
    bar.menuWillOpen();
    EXPECT_FALSE(bar.srMenuItem->isEnabled());
    backdrop = false;
    bar.menuWillOpen();
    EXPECT_TRUE(bar.srMenuItem->isEnabled());
    bar.setRecordtype(1);
    bar.menuWillOpen();
    EXPECT_FALSE(bar.srMenuItem->isEnabled());
}

TEST_F(StatusMenu, ControlsFollowTheScreenWindow)
{
    QAction pause("pause"), sepline, stop("stop");
    bar.setMainMenuItems(&pause, &sepline, &stop);
    bar.setRecordtype(1);
    EXPECT_FALSE(pause.isVisible());
    // The screen window's start: controls off, recording on, not paused, then controls on.
    bar.setEnabled(false);
    bar.setScreenRecording(true);
    bar.setScreenPausing(false);
    EXPECT_TRUE(pause.isVisible() && sepline.isVisible() && stop.isVisible());
    EXPECT_FALSE(bar.enabled());
    EXPECT_FALSE(stop.isEnabled());
    EXPECT_FALSE(bar.controlStopItem->isEnabled());
    bar.setEnabled(true);
    EXPECT_TRUE(bar.enabled() && stop.isEnabled() && bar.controlPauseItem->isEnabled());
    EXPECT_EQ(bar.iconName(), "top_ic_logo_stop.pdf");

    bar.updateRecordTime(3725, kRecordKindScreen);
    EXPECT_EQ(bar.controlWindow()->screenRecordTimeLbl()->text(), "01:02:05");
    EXPECT_EQ(bar.controlTimeItem->text(), "01:02:05");

    bar.setScreenPausing(true);
    EXPECT_EQ(pause.text(), "Resume Screen Recording");
    EXPECT_EQ(bar.controlPauseItem->text(), "Resume Screen Recording");
    bar.setScreenPausing(false);
    EXPECT_EQ(pause.text(), "Pause Screen Recording");

    // The end of the recording reaches the status item as a mask without bit 1.
    bar.setRecordtype(0);
    EXPECT_FALSE(bar.screenRecording());
    EXPECT_FALSE(bar.screenPausing());
    EXPECT_FALSE(pause.isVisible());
    EXPECT_FALSE(bar.controlWindow()->isVisible());
    EXPECT_EQ(bar.iconName(), "top_ic_normal.pdf");
    EXPECT_EQ(bar.mainItem()->contextMenu(), bar.menu());
}
