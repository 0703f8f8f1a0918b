// A sound-only recording through the real main window on the test display: the Audio tab records a tone
// from the test microphone, the mask shows the sound recording while it runs, and the file lands in the
// audio folder under the date-pattern name, first in the Open Recent submenu.
#include "services/contracts/AppContext.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/RecentRecordings.h"
#include "app/SRMenuView.h"
#include "app/ViewController.h"
#include "app/audio/AudioTabController.h"
#include "services/contracts/RecordKind.h"
#include "services/status/OTStatusBar.h"
#include "audio/VQAudioRecorder.h"
#include "audio/recording/TonePlayer.h"
#include "engine/GeneralSettings.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "ui/menus/PopMenu.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zv;

TEST(MainWindowSoundTest, ToneRecordedOnTheAudioTabIsFirstInOpenRecent)
{
    zv::test::TonePlayer tone(0.5f, 660);
    ASSERT_TRUE(tone.start());
    auto delegate = std::make_unique<AppDelegate>(AppContext::program());
    delegate->applicationDidFinishLaunching();
    ViewController *vc = delegate->viewController;
    ASSERT_TRUE(vc && vc->view().audioTab);
    ASSERT_TRUE(zv::test::waitUntil([&] { return delegate->window->isVisible(); }, 10));

    vc->view().menuView->menuHander(1); // the tab switch's click on "Audio"
    ASSERT_EQ(vc->selectType(), 1);
    AudioTabController *tab = vc->view().audioTab;
    const auto devices = AudioCaptureDevice::devices();
    const auto mic = std::find_if(devices.begin(), devices.end(),
                                  [](const AudioCaptureDevice &d) { return d.uniqueID == QLatin1String("zv_mic"); });
    ASSERT_NE(mic, devices.end());
    tab->settingAction(); // the source menu opens under its button
    ASSERT_TRUE(zv::test::waitUntil([&] { return tab->settingMenu()->isVisible(); }, 10));
    const std::int64_t deviceGroup = std::int64_t(tab->settingMenu()->items().size()) - 1;
    tab->menuPicked(deviceGroup, std::size_t(mic - devices.begin()));
    ASSERT_EQ(tab->audioDevice()->uniqueID, QStringLiteral("zv_mic"));
    ASSERT_TRUE(zv::test::waitUntil([&] { return vc->view().audioRecordBtn->isEnabled(); }, 30));

    vc->view().audioRecordBtn->click();
    ASSERT_TRUE(vc->recodeType() & kRecordKindSoundOnly);
    vc->startSoundRecording(); // a late start request while it runs changes nothing
    ASSERT_TRUE(zv::test::waitUntil([&] { return tab->audioRecorder()->duration() >= 3.0; }, 60));
    const double recorded = tab->audioRecorder()->duration();
    // The status menu's running-time item counts with the tab.
    const QAction *item = AppContext::program().statusItem().audioRecordItem;
    ASSERT_TRUE(item);
    const QRegularExpression counted(QStringLiteral("^Audio Recording\\(00:00:0[3-9]\\)$"));
    EXPECT_TRUE(zv::test::waitUntil([&] { return counted.match(item->text()).hasMatch(); }, 5)) << item->text().toStdString();
    vc->view().audioRecordBtn->click();
    ASSERT_TRUE(zv::test::waitUntil([&] { return vc->recodeType() == 0; }, 60));
    tone.stop();

    QMenu *recent = delegate->openRecentMenuItem ? delegate->openRecentMenuItem->menu() : nullptr;
    ASSERT_TRUE(recent);
    const QString file = recent->actions().first()->data().toString();
    EXPECT_EQ(file, recentMenuEntries(recentList()).first().path);
    const QFileInfo info(file);
    EXPECT_EQ(info.absolutePath(), QFileInfo(AppContext::program().settings.defaultAudioPath()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{17}\\.m4a$")).match(info.fileName()).hasMatch());
    const zv::test::DecodedSound sound = zv::test::decodeSound(file);
    EXPECT_NEAR(sound.seconds(), recorded, 0.6);
    EXPECT_NEAR(sound.pitch(), 660, 15);
    EXPECT_EQ(vc->view().audioRecordTimeLbl->text(), QStringLiteral("00:00:00"));
    delegate.reset();
}
